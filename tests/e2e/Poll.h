#pragma once

#include <chrono>
#include <thread>

// Asks `probe` again and again until it gives a true value (a true bool or a
// filled optional) or `timeout` has passed; returns its last answer.
template <class Probe>
auto PollFor(std::chrono::milliseconds timeout, Probe probe) -> decltype(probe()) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto answer = probe();
        if (answer || std::chrono::steady_clock::now() >= deadline) {
            return answer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}
