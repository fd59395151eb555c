#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace bmp {

// Numbered pieces of one job (0 to count - 1) that several threads take in
// turn, each the next one nobody has taken, until all are taken or one
// thread has failed.
class SharedWork {
public:
    explicit SharedWork(std::uint64_t count) noexcept : count_(count) {}

    // The next untaken piece; nothing once all are taken or a thread failed.
    std::optional<std::uint64_t> Next() noexcept;

    // Runs `work` on `threads` threads at most, the calling one among them,
    // and returns once every one of them has finished. Where `work` throws
    // on any thread, Next gives nothing more, and once all have finished the
    // error of the lowest-numbered thread that failed (the calling thread is
    // number 0) is thrown again here, whichever failed first. Where the
    // system starts fewer threads, the ones it started do the whole job.
    void Run(unsigned threads, const std::function<void()>& work);

private:
    std::uint64_t count_;
    std::atomic<std::uint64_t> next_{0};
    std::atomic<bool> failed_{false};
};

}  // namespace bmp
