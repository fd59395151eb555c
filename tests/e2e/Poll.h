#pragma once

#include <chrono>
#include <thread>

// How long a test waits for one step of its own servers' start: an X server,
// its window manager, a compositor, a bus. Each takes a second or two on a
// desktop machine; under an emulator (qemu-user) one openbox start in five
// took more than 15 s, and a slow board building beside the tests may be as
// slow. Waiting longer costs nothing when the start is quick, and two steps
// that run out of it still end within the 120 s that the test runner gives a
// test, which then fails with the servers' logs.
inline constexpr std::chrono::seconds kServerStartLimit{45};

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
