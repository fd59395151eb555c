#include "AccessibilityBus.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Poll.h"
#include "support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kReaderTimeout = 20s;  // for one run of the reader
const char* const kBusLauncher = "/usr/libexec/at-spi-bus-launcher";
const char* const kPython = "/usr/bin/python3";  // Debian's, which python3-pyatspi serves

// `command` on the private session, without the variables that would lead
// it to the caller's own accessibility bus or X display (where the bus
// launcher would announce itself), and with a runtime folder of its own,
// where the launcher puts the accessibility bus's socket. The registry
// gives up on a DISPLAY that is set but empty, so they are unset.
Launch Isolated(std::vector<std::string> command, const std::filesystem::path& scratch, const std::string& address,
                const std::string& logName) {
    std::vector<std::string> line = {"env", "-u", "AT_SPI_BUS_ADDRESS", "-u", "DISPLAY"};
    line.insert(line.end(), command.begin(), command.end());
    return {.command = std::move(line),
            .folder = {},
            .environment = {{"DBUS_SESSION_BUS_ADDRESS", address}, {"XDG_RUNTIME_DIR", (scratch / "runtime").string()}},
            .output = scratch / logName,
            .inheritedFd = -1};
}

std::string Unescaped(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        const char next = text[++i];
        plain += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return plain;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// The reader's lines (depth, role, name, states) as a tree.
std::optional<AccessibleNode> ParseTree(const std::string& text) {
    std::vector<AccessibleNode*> path;  // the last node at each depth
    std::optional<AccessibleNode> root;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() != 4) throw std::runtime_error("unreadable line from the accessibility reader: " + line);
        const std::size_t depth = std::stoul(std::string(fields[0]));
        AccessibleNode node{Unescaped(fields[1]), Unescaped(fields[2]), {}, {}};
        const std::string_view states = fields[3];
        for (std::size_t start = 0; start < states.size();) {
            const std::size_t comma = std::min(states.find(',', start), states.size());
            node.states.emplace(states.substr(start, comma - start));
            start = comma + 1;
        }
        if (depth == 0) {
            root = std::move(node);
            path.assign(1, &*root);
        } else if (depth <= path.size() && root) {
            path.resize(depth);
            path.back()->children.push_back(std::move(node));
            path.push_back(&path.back()->children.back());
        } else {
            throw std::runtime_error("accessibility reader skipped a level: " + line);
        }
    }
    return root;
}

}  // namespace

const AccessibleNode* AccessibleNode::Find(std::string_view wanted) const {
    if (role == wanted) return this;
    for (const AccessibleNode& child : children) {
        if (const AccessibleNode* found = child.Find(wanted)) return found;
    }
    return nullptr;
}

AccessibilityBus::AccessibilityBus(const std::filesystem::path& scratchFolder)
    : scratch_(scratchFolder), address_("unix:path=" + (scratchFolder / "session-bus").string()) {
    std::filesystem::create_directories(scratch_ / "runtime");
    std::filesystem::permissions(scratch_ / "runtime", std::filesystem::perms::owner_all);
    if (!std::filesystem::exists(kBusLauncher)) {
        throw std::runtime_error(std::string("no ") + kBusLauncher + ": the accessibility bus needs at-spi2-core");
    }
    sessionBus_ = std::make_unique<ChildProcess>(
        Isolated({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", "--address=" + address_},
                 scratch_, address_, "session-bus.log"));
    // The socket file exists from the moment it is bound, a little before the
    // daemon accepts on it; the address it prints comes once it does.
    const bool listening = PollFor(kServerStartLimit, [&] {
        return FileText(scratch_ / "session-bus.log").find(address_) != std::string::npos || !sessionBus_->Running();
    });
    if (!listening || !sessionBus_->Running()) {
        throw std::runtime_error("the D-Bus session did not start (dbus-daemon): " +
                                 FileText(scratch_ / "session-bus.log"));
    }
    busLauncher_ = std::make_unique<ChildProcess>(
        Isolated({kBusLauncher, "--launch-immediately"}, scratch_, address_, "bus-launcher.log"));
    std::string answer;
    const bool ready = PollFor(kServerStartLimit, [&] {
        const std::optional<int> status = Read("--ready", answer);
        return (status && *status == 0) || !busLauncher_->Running();
    });
    if (!ready || !busLauncher_->Running()) {
        // The scratch folder goes with the test, so the logs travel in the message.
        throw std::runtime_error(
            "the accessibility bus did not start (at-spi-bus-launcher, python3-pyatspi); "
            "the launcher said: " +
            FileText(scratch_ / "bus-launcher.log") +
            "; the reader said: " + FileText(scratch_ / "accessibility-reader.log"));
    }
}

AccessibilityBus::~AccessibilityBus() {
    busLauncher_.reset();
    sessionBus_.reset();
}

std::map<std::string, std::string> AccessibilityBus::ProgramEnvironment() const {
    // The program's display is its session's.
    return {
        {"DBUS_SESSION_BUS_ADDRESS", address_}, {"AT_SPI_BUS_ADDRESS", ""}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
}

std::optional<AccessibleNode> AccessibilityBus::Tree(pid_t pid) {
    std::string output;
    const std::optional<int> status = Read(std::to_string(pid), output);
    if (!status || DescribeWaitStatus(*status) != "exit status 0") return std::nullopt;
    return ParseTree(output);
}

bool AccessibilityBus::Press(pid_t pid, const std::string& name) {
    const std::optional<int> status = RunToEnd(Isolated({kPython, ATSPI_READER, "--press", std::to_string(pid), name},
                                                        scratch_, address_, "accessibility-reader.log"),
                                               kReaderTimeout);
    return status && DescribeWaitStatus(*status) == "exit status 0";
}

// The reader writes its answer to a file of its own, apart from anything the
// accessibility library warns about on its output.
std::optional<int> AccessibilityBus::Read(const std::string& argument, std::string& output) {
    const std::filesystem::path answer = scratch_ / "accessibility-reader.txt";
    std::filesystem::remove(answer);
    const std::optional<int> status = RunToEnd(
        Isolated({kPython, ATSPI_READER, argument, answer.string()}, scratch_, address_, "accessibility-reader.log"),
        kReaderTimeout);
    output = FileText(answer);
    return status;
}
