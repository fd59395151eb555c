#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

// The least a repaint into a display server's shared memory costs: a frame of
// `width` x `height` pixels copied row by row out of a wider picture into
// memory shared with a second process, which reads the whole frame after
// every copy, as an X server reads a program's backing store. The frame's
// cache lines then live in the reader's cache when the next copy writes
// them, which private memory that nobody reads never pays for.
class SharedFrameProbe {
public:
    SharedFrameProbe(std::int32_t width, std::int32_t height);
    ~SharedFrameProbe();
    SharedFrameProbe(const SharedFrameProbe&) = delete;
    SharedFrameProbe& operator=(const SharedFrameProbe&) = delete;

    // One frame copied, timed; then read by the other process, untimed.
    double Milliseconds();

private:
    std::int32_t width_;
    std::int32_t height_;
    std::vector<std::uint32_t> picture_;  // twice the frame's width, so that rows are copied out of a wider one
    std::uint32_t* frame_ = nullptr;      // shared
    std::size_t frameBytes_ = 0;
    pid_t reader_ = -1;
    int toReader_ = -1;    // a byte: the frame is ready
    int fromReader_ = -1;  // a byte: it has been read
};
