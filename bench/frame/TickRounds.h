#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Desktop.h"  // Screenshot

// What a display server's frame benchmark shares: the viewer scrolling a
// picture that encodes each pixel's column (ColumnCode.h), its ticks counted
// on the screen, its CPU and the display server's beside the two floor copies
// of one 3840 x 2160 frame, measured in the same run.

inline constexpr int kTickClientWidth = 3840;
inline constexpr int kTickClientHeight = 2160;
inline constexpr int kTickPictureWidth = 8000;  // twenty seconds of scrolling left stay inside it

// CPU time of all of a process's threads so far: the scheduler's account of
// each, in nanoseconds, finer than the clock ticks of /proc/PID/stat.
double CpuMilliseconds(pid_t pid);

// The picture's offset, followed across screenshots of the client area's
// top row, where each picture pixel is `scale` screen pixels wide: each
// reading moves it by less than half the column code's period.
class OffsetTracker {
public:
    using RowGrab = std::function<Screenshot()>;
    OffsetTracker(RowGrab grabRow, int scale) : grabRow_(std::move(grabRow)), scale_(scale) {}

    // Nothing while the row shows no picture or a torn one, for two seconds.
    std::optional<long> Read();
    // The middle of the grab that gave the last reading.
    std::chrono::steady_clock::time_point LastReadAt() const noexcept { return lastReadAt_; }

private:
    RowGrab grabRow_;
    int scale_;
    std::optional<long> offset_;
    std::chrono::steady_clock::time_point lastReadAt_;
};

struct CaseFigures {
    std::vector<double> viewerPerTick;
    std::vector<double> serverPerTick;
    std::vector<double> wallPerTick;
    std::vector<double> plainCopy;
    std::vector<double> sharedFrame;
    long ticks = 0;
    ScreenArea client;
    std::string problem;  // empty when measured
};

// Rounds of the floor copies, each followed by a stretch of scrolling timed
// by the CPU that the viewer and the display server use, against the ticks
// that the screen shows over it. The viewer is held still while the copies
// run, so that neither slows the other down. A screenshot costs a compositor
// far more than a tick, so the CPU is read inside the two screenshots and
// the ticks counted in proportion to the time between them.
void MeasureRounds(pid_t viewer, pid_t server, OffsetTracker& offset, CaseFigures& figures);

// A build of the viewer that a display server's cases run: the program, or
// frame_bench for its --scrolling form, under a short name for the table.
struct ViewerBuild {
    std::string name;  // empty where one build alone is measured
    std::string program;
};

// The table's heading, with the display server's name in its column.
void PrintTicksHeading(const char* server);
// One case's line, or why it was not measured; its viewer / shared-frame
// ratio, or nothing when it was not measured.
std::optional<double> PrintTicksCase(const std::string& name, int scale, const CaseFigures& figures);

// The picture, written into `dataFolder` once and reused: its path.
std::filesystem::path ColumnsPicture(const std::string& dataFolder);

// The target over a table's cases: the viewer's CPU per tick at most 1.2
// times the shared frame in every case.
class TickTarget {
public:
    void Add(std::optional<double> ratio);  // nothing: a case not measured
    void Print() const;

private:
    double worst_ = 0;
    bool allMeasured_ = true;
};
