/*
 * Threads draw piece numbers from one atomic counter until none are left or one thread fails; the
 * caller works too, and rethrows an error once all have stopped.
 */
#include "bmp/detail/SharedWork.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace bmp {

std::optional<std::uint64_t> SharedWork::Next() noexcept {
    if (failed_.load(std::memory_order_relaxed)) return std::nullopt;
    const std::uint64_t piece = next_.fetch_add(1, std::memory_order_relaxed);
    // With count_ at 3, the fourth call draws 3 and gets nothing.
    if (piece >= count_) return std::nullopt;
    return piece;
}

void SharedWork::Run(unsigned threads, const std::function<void()>& work) {
    // One slot per thread, 0 for the caller, so storing an error needs no lock.
    std::vector<std::exception_ptr> errors(std::max(threads, 1u));
    const auto guarded = [&](unsigned thread) {
        try {
            work();
        } catch (...) {
            errors[thread] = std::current_exception();
            // Refuses further pieces; those already drawn run on.
            failed_.store(true, std::memory_order_relaxed);
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(errors.size() - 1);
        for (unsigned thread = 1; thread < errors.size(); ++thread) {
            try {
                helpers.emplace_back(guarded, thread);
            } catch (const std::system_error&) {
                break;  // no more threads to be had: those running share the job
            }
        }
        guarded(0);
    }  // every helper joined here
    // The lowest-numbered thread's error wins, not the earliest; others are dropped.
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

}  // namespace bmp
