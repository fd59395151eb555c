#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Desktop.h"  // Screenshot
#include "support/ChildProcess.h"

// A helper program of a compositor's test that answers requests over a
// socket, one line each (mutter_remote, kwin_remote): the output's pixels,
// and what the helper does in the compositor's session. It ends with this
// object, or when it closes its end.
class HelperChannel {
public:
    // Starts `command` with the number of its end of the socket appended,
    // its output into `log`. Throws std::runtime_error when it cannot start.
    HelperChannel(std::vector<std::string> command, std::map<std::string, std::string> environment,
                  const std::filesystem::path& log);
    ~HelperChannel();
    HelperChannel(const HelperChannel&) = delete;
    HelperChannel& operator=(const HelperChannel&) = delete;

    // The answer's line without its end, "ok" where the helper did it;
    // nothing where the helper has gone or did not answer within seconds.
    std::optional<std::string> Request(const std::string& line);
    bool Do(const std::string& line) { return Request(line) == "ok"; }

    // The helper's latest frame of the output; empty before the first one.
    Screenshot Shot();

    bool Running() { return helper_->Running(); }

private:
    // Reads exactly `size` bytes, or a line where `size` is 0, within the time left.
    std::optional<std::string> Read(std::size_t size);

    int socket_ = -1;  // the test's end
    std::string buffered_;
    std::unique_ptr<ChildProcess> helper_;
};
