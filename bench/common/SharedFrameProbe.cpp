/*
 * Times a row-by-row copy into memory shared with a forked reader that copies each frame out
 * again. The constructor fills the picture, maps the frame and forks; Milliseconds then copies a
 * frame, sends a byte on one pipe and waits for the byte that comes back on the other. That
 * exchange keeps the two processes from using the frame at the same time. Closing the first pipe
 * ends the reader.
 */
#include "SharedFrameProbe.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

// The reader's side, in the forked process: each frame copied whole into
// memory of its own, as an X server copies an image into its screen.
[[noreturn]] void ReadFrames(const std::uint32_t* frame, std::size_t bytes, int ready, int done) {
    std::vector<std::uint32_t> screen(bytes / sizeof(std::uint32_t));
    char byte = 0;
    while (read(ready, &byte, 1) == 1) {
        std::memcpy(screen.data(), frame, bytes);
        if (write(done, &byte, 1) != 1) break;
    }
    // _exit skips the exit handlers and buffered output that the fork inherited from the parent.
    _exit(0);
}

}  // namespace

SharedFrameProbe::SharedFrameProbe(std::int32_t width, std::int32_t height)
    : width_(width),
      height_(height),
      picture_(static_cast<std::size_t>(width) * 2 * static_cast<std::size_t>(height)),
      frameBytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(std::uint32_t)) {
    for (std::size_t i = 0; i < picture_.size(); ++i) picture_[i] = static_cast<std::uint32_t>(i) * 2654435761u;
    void* shared = mmap(nullptr, frameBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) throw std::runtime_error("no shared memory for the frame probe");
    frame_ = static_cast<std::uint32_t*>(shared);
    // Touches the shared pages now, so that the first timed copy does not pay for creating them.
    std::memset(frame_, 0, frameBytes_);
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0) throw std::runtime_error("no pipes for the frame probe");
    reader_ = fork();
    if (reader_ == 0) {
        // The reader must not hold this write end, or its read would not see the pipe close.
        close(ready[1]);
        close(done[0]);
        ReadFrames(frame_, frameBytes_, ready[0], done[1]);
    }
    close(ready[0]);
    close(done[1]);
    toReader_ = ready[1];
    fromReader_ = done[0];
    if (reader_ < 0) throw std::runtime_error("no reader process for the frame probe");
}

SharedFrameProbe::~SharedFrameProbe() {
    close(toReader_);  // the reader's read ends, and so does the reader
    close(fromReader_);
    if (reader_ > 0) waitpid(reader_, nullptr, 0);
    munmap(frame_, frameBytes_);
}

double SharedFrameProbe::Milliseconds() {
    const auto rowBytes = static_cast<std::size_t>(width_) * sizeof(std::uint32_t);
    // For a width of 3840 the picture is 7680 wide, and each copied row spans its columns 1920 to
    // 5759.
    const std::uint32_t* from = picture_.data() + width_ / 2;  // a window inside the picture
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t row = 0; row < height_; ++row)
        std::memcpy(frame_ + static_cast<std::size_t>(row) * width_, from + static_cast<std::size_t>(row) * 2 * width_,
                    rowBytes);
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char byte = 1;
    if (write(toReader_, &byte, 1) != 1 || read(fromReader_, &byte, 1) != 1)
        throw std::runtime_error("the frame probe's reader is gone");
    return milliseconds;
}
