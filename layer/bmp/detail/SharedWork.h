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

    // Runs `work` on up to `threads` threads, the calling one first, until all
    // finish. A throw stops Next; the lowest-numbered failed thread's error is thrown here.
    void Run(unsigned threads, const std::function<void()>& work);

private:
    std::uint64_t count_;
    std::atomic<std::uint64_t> next_{0};
    std::atomic<bool> failed_{false};
};

}  // namespace bmp
