#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

// One frame's bytes copied with memcpy: the floor under any paint of the frame.
class PlainCopy {
public:
    PlainCopy(std::int32_t width, std::int32_t height)
        : from_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x00336699u),
          to_(from_.size(), 0) {}

    double Milliseconds() {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to_.data(), from_.data(), from_.size() * sizeof(std::uint32_t));
        // The copy is never read: without this, GCC 14 and later leave it out.
        asm volatile("" : : "r"(to_.data()) : "memory");
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

private:
    std::vector<std::uint32_t> from_;
    std::vector<std::uint32_t> to_;
};
