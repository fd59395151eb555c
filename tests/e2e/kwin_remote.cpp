// What a test needs of KWin, KDE's compositor, that only a privileged client
// gets: the output's pixels through KWin's screenshot interface on D-Bus, a
// keyboard through its fake-input protocol (which KWin grants to a program
// whose desktop entry asks for it), and scripts run in KWin.
// Started with the descriptor of a socket that the test holds the other end
// of; it serves one request a line until the socket closes:
//   shot          answers "W H\n" and W x H pixels, each 0x00RRGGBB in four
//                 bytes of the machine's order; "0 0\n" where KWin gave none
//   key CODE DOWN a key by its Linux key code, pressed (1) or released (0)
//   script FILE   runs the JavaScript file in KWin's scripting engine
// Each but "shot" answers "ok\n" or "error WHY\n".
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace {

constexpr int kReadLimitMs = 10000;  // for the pixels of one screenshot

// org_kde_kwin_fake_input, as its protocol file describes it, up to version 4;
// none of its requests takes an object, so no argument needs a type.
const wl_interface* kNoTypes[3] = {nullptr, nullptr, nullptr};  // wl_message takes them unconst
const wl_message kFakeInputRequests[] = {{"authenticate", "ss", kNoTypes}, {"pointer_motion", "ff", kNoTypes},
                                         {"button", "uu", kNoTypes},       {"axis", "uf", kNoTypes},
                                         {"touch_down", "2uff", kNoTypes}, {"touch_motion", "2uff", kNoTypes},
                                         {"touch_up", "2u", kNoTypes},     {"touch_cancel", "2", kNoTypes},
                                         {"touch_frame", "2", kNoTypes},   {"pointer_motion_absolute", "3ff", kNoTypes},
                                         {"keyboard_key", "4uu", kNoTypes}};
const wl_interface kFakeInput = {"org_kde_kwin_fake_input", 4, 11, kFakeInputRequests, 0, nullptr};
enum FakeInputRequest : std::uint32_t { kAuthenticate = 0, kKeyboardKey = 10 };

class FakeInput {
public:
    FakeInput() {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) return;
        wl_registry* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &kRegistryListener, this);
        wl_display_roundtrip(display_);
        wl_registry_destroy(registry);
        if (input_ == nullptr) return;
        Send(kAuthenticate, "panorama tests", "an end-to-end test presses keys");
    }
    ~FakeInput() {
        if (input_ != nullptr) wl_proxy_destroy(input_);
        if (display_ != nullptr) wl_display_disconnect(display_);
    }
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    bool Granted() const { return input_ != nullptr; }

    // Sends one request and waits until KWin has taken it.
    template <class... Arguments>
    bool Send(std::uint32_t opcode, Arguments... arguments) {
        if (input_ == nullptr) return false;
        wl_proxy_marshal_flags(input_, opcode, nullptr, wl_proxy_get_version(input_), 0, arguments...);
        return wl_display_roundtrip(display_) >= 0;
    }

private:
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version) {
        auto* self = static_cast<FakeInput*>(data);
        if (std::strcmp(interface, kFakeInput.name) != 0) return;
        const std::uint32_t wanted = version < 4 ? version : 4;
        self->input_ = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kFakeInput, wanted));
    }
    static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

    wl_display* display_ = nullptr;
    wl_proxy* input_ = nullptr;
};

// The whole workspace at its pixels' own density, without the cursor.
std::string Shot() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return "0 0\n";
    QDBusInterface screenshot("org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2");
    // KWin answers first and writes the pixels after; the socket's other end
    // is open here until the call's message has gone.
    const QDBusReply<QVariantMap> reply =
        screenshot.call("CaptureWorkspace", QVariantMap{{"native-resolution", true}, {"include-cursor", false}},
                        QVariant::fromValue(QDBusUnixFileDescriptor(ends[1])));
    close(ends[1]);
    QByteArray data;
    char chunk[65536];
    pollfd readable{ends[0], POLLIN, 0};
    for (ssize_t got = 1; got > 0 && poll(&readable, 1, kReadLimitMs) > 0;) {
        got = read(ends[0], chunk, sizeof chunk);
        if (got > 0) data.append(chunk, got);
    }
    close(ends[0]);
    if (!reply.isValid()) {
        std::fprintf(stderr, "kwin_remote: no screenshot: %s\n", reply.error().message().toLocal8Bit().constData());
        return "0 0\n";
    }
    const QVariantMap& image = reply.value();
    const int width = image.value("width").toInt(), height = image.value("height").toInt();
    const int stride = image.value("stride").toInt();
    const auto format = static_cast<QImage::Format>(image.value("format").toInt());
    if (width <= 0 || height <= 0 || stride < width || static_cast<qint64>(stride) * height > data.size()) {
        return "0 0\n";
    }
    const QImage shot = QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format)
                            .convertToFormat(QImage::Format_RGB32);
    std::string answer = std::to_string(width) + " " + std::to_string(height) + "\n";
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(shot.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x] & 0xFFFFFFu;
            answer.append(reinterpret_cast<const char*>(&pixel), 4);
        }
    }
    return answer;
}

// Loads the script under a name of its own, runs it and unloads it; KWin 5
// names a loaded script's object by its number, KWin 6 under /Scripting.
QString RunScript(const QString& file) {
    const QString name = "panorama-test";
    QDBusInterface scripting("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting");
    scripting.call("unloadScript", name);
    const QDBusReply<int> id = scripting.call("loadScript", file, name);
    if (!id.isValid()) return "cannot load " + file + ": " + id.error().message();
    QString why;
    for (const QString& path : {"/Scripting/Script" + QString::number(id.value()), "/" + QString::number(id.value())}) {
        QDBusInterface script("org.kde.KWin", path, "org.kde.kwin.Script");
        const QDBusMessage ran = script.call("run");
        if (ran.type() != QDBusMessage::ErrorMessage) return "";
        why = ran.errorMessage();
    }
    return "cannot run " + file + ": " + why;
}

std::string Answer(FakeInput& input, const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "shot") return Shot();
    if (verb == "script") {
        std::string file;
        words >> file;
        const QString why = RunScript(QString::fromStdString(file));
        return why.isEmpty() ? "ok\n" : "error " + why.toStdString() + "\n";
    }
    if (verb != "key") return "error unknown request\n";
    if (!input.Granted()) return "error KWin granted no fake input\n";
    std::uint32_t code = 0, down = 0;
    words >> code >> down;
    return input.Send(kKeyboardKey, code, down) ? "ok\n" : "error the Wayland connection broke\n";
}

bool SendAll(int socket, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t put = write(socket, bytes.data() + sent, bytes.size() - sent);
        if (put <= 0) return false;
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kwin_remote SOCKET_FD\n");
        return 2;
    }
    const int socket = std::atoi(argv[1]);
    FakeInput input;
    if (!input.Granted()) std::fprintf(stderr, "kwin_remote: KWin offers no fake input to this program\n");
    std::string pending;
    char chunk[256];
    for (ssize_t got; (got = read(socket, chunk, sizeof chunk)) > 0;) {
        pending.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!SendAll(socket, Answer(input, line))) return 0;
        }
    }
    return 0;
}
