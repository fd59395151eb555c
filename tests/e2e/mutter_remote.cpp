// A remote desktop on mutter, as GNOME's own remote-desktop service has one,
// for a test that has no shell to ask: the monitor's pixels through mutter's
// screen-cast interface and PipeWire, and a keyboard through its
// remote-desktop interface. Started with the monitor's connector and the
// descriptor of a socket that the test holds the other end of; it serves one
// request a line until the socket closes:
//   shot             answers "W H\n" and W x H pixels, each 0x00RRGGBB in
//                    four bytes of the machine's order; "0 0\n" before the first frame
//   key KEYSYM DOWN  a key by its X keysym value, pressed (1) or released (0)
//   frames           answers how many frames have come so far, "N\n"
// Each but "shot" answers "ok\n" or "error WHY\n".
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each name serves twice below: as the bus service to call and as the interface of that service's
// root object. The sessions and the stream live in the same services under longer interface names.
const char* const kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
const char* const kScreenCast = "org.gnome.Mutter.ScreenCast";

// The monitor's latest frame, kept by PipeWire's thread, read by the requests'.
struct Frame {
    // Guards the other four fields together, so that a reader never pairs one frame's size with
    // another's pixels.
    std::mutex lock;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // Counts copied frames only, so a buffer that OnProcess passes over leaves it alone.
    unsigned long count = 0;
};

// The stream that mutter's monitor feeds, each frame copied as it comes.
class Capture {
public:
    // The context is made before the loop's thread starts and so needs no lock. From the start on,
    // that thread may be running, and Connect takes the loop's lock before it touches PipeWire
    // objects.
    explicit Capture(Frame& frame) : frame_(frame) {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("capture", nullptr);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        pw_thread_loop_start(loop_);
    }
    // Stopping the loop joins its thread, so no callback can run on a half-destroyed Capture and
    // the rest needs no lock. What follows goes in reverse order of creation. Stream and core stay
    // null if no node was ever announced.
    ~Capture() {
        pw_thread_loop_stop(loop_);
        if (stream_ != nullptr) pw_stream_destroy(stream_);
        if (core_ != nullptr) pw_core_disconnect(core_);
        pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }
    // PipeWire holds the addresses of this object and of its listener_, so a copy would leave the
    // callbacks pointing at the first one.
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Runs on the Qt thread once mutter has named the node, and holds the loop's lock so that no
    // callback sees a stream half set up. True means that the daemon was reached; the format and
    // the frames arrive later through the callbacks.
    bool Connect(std::uint32_t node) {
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect(context_, nullptr, 0);
        if (core_ != nullptr) {
            stream_ = pw_stream_new(core_, "panorama-test-capture",
                                    pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                      PW_KEY_MEDIA_ROLE, "Screen", nullptr));
            // Listening starts before the stream connects, so that the first format change is not
            // missed: without it width_ stays 0 and OnProcess drops the frames.
            pw_stream_add_listener(stream_, &listener_, &kEvents, this);
            // Raw video in the screen's own order, any size and rate.
            std::uint8_t space[1024];
            // The builder writes the format into `space`, and the pod popped at the end points
            // into it, so the array must live until pw_stream_connect has returned.
            spa_pod_builder builder{};
            spa_pod_builder_init(&builder, space, sizeof space);
            spa_rectangle size{1280, 800}, least{1, 1}, most{16384, 16384};
            spa_fraction rate{0, 1}, slowest{0, 1}, fastest{1000, 1};
            spa_pod_frame object{};
            spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
            // A choice lists its default first: the enum's 3 values are the default BGRx and then
            // the two allowed formats, and a range is default, least, most. So 1280 x 800 is only
            // a preference, and a monitor of 1920 x 1080 fits as well. The rate 0/1 stands for a
            // variable one, as a screen sends frames when it changes.
            spa_pod_builder_add(
                &builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
                SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &least, &most), SPA_FORMAT_VIDEO_framerate,
                SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest), 0);
            const auto* format = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
            // MAP_BUFFERS has PipeWire map the buffers into this process, which gives OnProcess a
            // plane.data to read. Real-time processing is not asked for, so OnProcess runs on the
            // loop's thread, as OnParamChanged does, and width_ and height_ need no lock.
            pw_stream_connect(stream_, PW_DIRECTION_INPUT, node,
                              static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                              &format, 1);
        }
        pw_thread_loop_unlock(loop_);
        return core_ != nullptr;
    }

private:
    static void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
        auto* self = static_cast<Capture*>(data);
        // A null param means that the format was cleared; the last known size then stays.
        if (param == nullptr || id != SPA_PARAM_Format) return;
        spa_video_info_raw info{};
        if (spa_format_video_raw_parse(param, &info) < 0) return;
        self->width_ = static_cast<int>(info.size.width);
        self->height_ = static_cast<int>(info.size.height);
    }

    // A buffer without a whole frame (a cursor's move alone) leaves the last frame.
    static void OnProcess(void* data) {
        auto* self = static_cast<Capture*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_);
        if (buffer == nullptr) return;
        const spa_data& plane = buffer->buffer->datas[0];
        const auto width = static_cast<std::size_t>(self->width_), height = static_cast<std::size_t>(self->height_);
        // A stride of 0 is taken as rows without padding: at a width of 1280 that is 5120 bytes.
        const std::size_t stride = plane.chunk->stride > 0 ? static_cast<std::size_t>(plane.chunk->stride) : width * 4;
        // The buffer must hold every row before the last frame is touched. For 1280 x 800 with a
        // stride of 5120 that is 4,096,000 bytes. Width is still 0 if no format has been agreed
        // on.
        if (plane.data != nullptr && width > 0 && stride >= width * 4 && plane.chunk->size >= stride * height) {
            const auto* bytes = static_cast<const std::uint8_t*>(plane.data) + plane.chunk->offset;
            std::lock_guard<std::mutex> held(self->frame_.lock);
            self->frame_.width = self->width_;
            self->frame_.height = self->height_;
            self->frame_.pixels.resize(width * height);
            // Row by row, since the source's rows may be padded while `pixels` has none: with a
            // stride of 5376 and a width of 1280, the last 256 bytes of each row are left out.
            for (std::size_t y = 0; y < height; ++y) {
                std::memcpy(&self->frame_.pixels[y * width], bytes + y * stride, width * 4);
            }
            // Clears the fourth byte, which is padding in BGRx and alpha in BGRA. On a
            // little-endian machine the bytes 33 66 99 FF read as 0xFF996633 and become
            // 0x00996633.
            for (std::uint32_t& pixel : self->frame_.pixels) pixel &= 0xFFFFFFu;
            ++self->frame_.count;
        }
        // Skipped buffers go back too; a stream whose buffers are kept runs out of them and gets
        // no more frames.
        pw_stream_queue_buffer(self->stream_, buffer);
    }

    // PipeWire keeps a pointer to this table instead of a copy, so it is static and outlives each
    // stream. Events left null are not reported.
    static constexpr pw_stream_events kEvents = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.param_changed = OnParamChanged;
        events.process = OnProcess;
        return events;
    }();

    Frame& frame_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    // The agreed size, written by OnParamChanged and read by OnProcess; Frame has its own copy for
    // the other thread.
    int width_ = 0;
    int height_ = 0;
};

class RemoteDesktop : public QObject {
    Q_OBJECT

public:
    // Sets up a remote-desktop session, a screen cast tied to it by its id, and a stream of the
    // one monitor, in that order, as each step needs the result of the one before. A failed step
    // ends the process, so a constructed object has a started session.
    RemoteDesktop(int socket, const QString& connector) : socket_(socket), capture_(frame_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusInterface desktops(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, bus);
        const QDBusReply<QDBusObjectPath> desktop = desktops.call("CreateSession");
        if (!desktop.isValid()) Fail("no remote-desktop session: " + desktop.error().message());
        session_ = desktop.value().path();
        QDBusInterface session(kRemoteDesktop, session_, "org.gnome.Mutter.RemoteDesktop.Session", bus);
        const QString id = session.property("SessionId").toString();

        QDBusInterface casts(kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast, bus);
        const QDBusReply<QDBusObjectPath> cast =
            casts.call("CreateSession", QVariantMap{{"remote-desktop-session-id", id}});
        if (!cast.isValid()) Fail("no screen-cast session: " + cast.error().message());
        QDBusInterface castSession(kScreenCast, cast.value().path(), "org.gnome.Mutter.ScreenCast.Session", bus);
        // The cursor hidden: a shot shows what the windows drew.
        const QDBusReply<QDBusObjectPath> stream =
            castSession.call("RecordMonitor", connector, QVariantMap{{"cursor-mode", QVariant::fromValue(0u)}});
        if (!stream.isValid()) Fail("no stream of " + connector + ": " + stream.error().message());
        stream_ = stream.value().path();
        // Subscribed before Start, since the node may be announced as soon as the session runs,
        // and a later subscription could miss it.
        bus.connect(kScreenCast, stream_, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded", this,
                    SLOT(OnStreamAdded(uint)));
        // Only the remote-desktop session is started; the cast tied to it starts along with it.
        const QDBusMessage started = session.call("Start");
        if (started.type() == QDBusMessage::ErrorMessage) Fail("the session did not start: " + started.errorMessage());

        // Requests sent during the setup wait in the socket until the event loop runs.
        requests_ = new QSocketNotifier(socket_, QSocketNotifier::Read, this);
        connect(requests_, &QSocketNotifier::activated, this, &RemoteDesktop::OnReadable);
    }

private slots:
    void OnStreamAdded(uint node) {
        if (!capture_.Connect(node)) Fail("no PipeWire daemon to take the stream from");
    }

private:
    [[noreturn]] static void Fail(const QString& why) {
        std::fprintf(stderr, "mutter_remote: %s\n", why.toLocal8Bit().constData());
        std::exit(1);
    }

    void OnReadable() {
        char chunk[256];
        const ssize_t got = read(socket_, chunk, sizeof chunk);
        // 0 is the other end closing, a negative value an error. quit() only asks the event loop
        // to end, so the method must still return by itself.
        if (got <= 0) QCoreApplication::quit();
        if (got <= 0) return;
        // A read may end inside a line or hold several. After "frames\nkey 97" the first is
        // answered and "key 97" stays in pending_, until " 1\n" completes it.
        pending_.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            Answer(line);
        }
    }

    void Answer(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "shot") return SendShot();
        if (verb == "frames") {
            // The count is written by PipeWire's thread, hence the lock.
            std::lock_guard<std::mutex> held(frame_.lock);
            return Send(std::to_string(frame_.count) + "\n");
        }
        QDBusInterface session(kRemoteDesktop, session_, "org.gnome.Mutter.RemoteDesktop.Session",
                               QDBusConnection::sessionBus());
        QDBusMessage answer;
        if (verb == "key") {
            unsigned keysym = 0;
            int down = 0;
            // Both numbers are read as decimal: "key 65293 1" presses Return, whose keysym is
            // 0xFF0D.
            words >> keysym >> down;
            // The argument types make up the D-Bus signature, here an unsigned and a boolean,
            // which is why `down` is compared with 0 and not passed as an int.
            answer = session.call("NotifyKeyboardKeysym", keysym, down != 0);
        } else {
            return Send("error unknown request\n");
        }
        if (answer.type() == QDBusMessage::ErrorMessage) {
            return Send("error " + answer.errorMessage().toStdString() + "\n");
        }
        Send("ok\n");
    }

    void SendShot() {
        // Held over both sends, so that the size line and the pixels belong to the same frame;
        // OnProcess waits meanwhile. Before the first frame the second send has no bytes and
        // writes nothing.
        std::lock_guard<std::mutex> held(frame_.lock);
        Send(std::to_string(frame_.width) + " " + std::to_string(frame_.height) + "\n");
        Send(std::string(reinterpret_cast<const char*>(frame_.pixels.data()), frame_.pixels.size() * 4));
    }

    void Send(const std::string& bytes) {
        // A write may take only part of a large shot, so the loop goes on from where the last one
        // stopped.
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t put = write(socket_, bytes.data() + sent, bytes.size() - sent);
            if (put <= 0) QCoreApplication::quit();
            if (put <= 0) return;
            sent += static_cast<std::size_t>(put);
        }
    }

    int socket_;
    // Declared before capture_, which refers to it: it is built first and destroyed last, after
    // Capture's destructor has stopped the thread that writes to it.
    Frame frame_;
    Capture capture_;
    QString session_;
    QString stream_;
    QSocketNotifier* requests_ = nullptr;
    std::string pending_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: mutter_remote CONNECTOR SOCKET_FD\n");
        return 2;
    }
    // Built after the application, which its notifier and D-Bus signals need, and destroyed before
    // it. The descriptor is a plain number, valid here because the process inherited it.
    RemoteDesktop desktop(std::atoi(argv[2]), QString::fromLocal8Bit(argv[1]));
    return application.exec();
}

#include "mutter_remote.moc"
