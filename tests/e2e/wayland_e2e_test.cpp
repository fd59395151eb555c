// The real viewer as a native client of real Wayland compositors, each
// started for one test at one output scale, checked on the output's pixels.
// A headless output comes without a pointer or keyboard, so the buttons are
// pressed as a screen reader presses them, through their Press action on the
// accessibility bus; keys and the close go where the compositor has a way
// for them. The picture encodes each pixel's column and row (ColumnCode.h),
// so a screenshot tells exactly which part of it is shown, at which block
// size, wherever the compositor has put the window.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PictureOffset.h"
#include "Poll.h"
#include "WaylandSession.h"
#include "support/ColumnCode.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kFormWidth = 246;  // outer size in logical pixels, from the form description
constexpr int kFormHeight = 261;
constexpr int kButtonTop = 200;  // logical client coordinates of the button row
constexpr auto kAppear = 20s;    // generous: a loaded machine starts Qt slowly
const char* const kCaptions[] = {"Лева!", "Стоп", "Права!"};

struct WaylandCase {
    std::string name;
    const CompositorKind* kind;
    OutputMode output;
    std::map<std::string, std::string> environment{};
};

void PrintTo(const WaylandCase& c, std::ostream* out) { *out << c.name; }

// The toolkit draws at the output's scale rounded to the nearest whole
// number, as the viewer asks of it, and the canvas shows each picture pixel
// as that many device pixels. At a whole-number scale the compositor puts the
// buffer on the output pixel for pixel. At 1.5 the toolkit's rounding
// decides: rounded, it draws at 2, and the compositor shrinks the buffer to
// 1.5 with its linear filter; passed through, a toolkit that speaks the
// fractional-scale protocol (Qt 6.5 and later) to a compositor that offers
// it draws at 1.5, and each picture pixel is a 2 x 2 block of the output's
// pixels.
BlockSize ExpectedBlock(const WaylandCase& c, WaylandCompositor& compositor) {
    if (c.output.scale == "1") return {1, 1};
    if (c.output.scale == "2") return {2, 1};
    const auto policy = c.environment.find("QT_SCALE_FACTOR_ROUNDING_POLICY");
    const bool passedThrough = policy != c.environment.end() && policy->second == "PassThrough";
    const bool toolkitSpeaksFractions = QT_VERSION >= QT_VERSION_CHECK(6, 5, 0);
    if (passedThrough && toolkitSpeaksFractions && compositor.Offers("wp_fractional_scale_manager_v1")) return {2, 1};
    return {3, 2};
}

// A point of the output, in its pixels.
struct Point {
    int x = 0;
    int y = 0;
};

class ViewerOnWayland : public testing::TestWithParam<WaylandCase> {
protected:
    void SetUp() override {
        const WaylandCase& c = GetParam();
        if (const std::optional<std::string> missing = MissingProgram(*c.kind)) {
            GTEST_SKIP() << c.kind->name << " cannot be reached here: no " << *missing << " in PATH";
        }
        session_ = std::make_unique<WaylandSession>(*c.kind, c.output);
        outputScale_ = std::stod(c.output.scale);
        block_ = ExpectedBlock(c, session_->Compositor());
        std::printf("%s, output scale %s: picture pixels in blocks of %d screen pixels for %d\n",
                    session_->Compositor().Version().c_str(), c.output.scale.c_str(), block_.screen, block_.picture);
    }

    WaylandCompositor& Compositor() { return session_->Compositor(); }
    pid_t Pid() { return session_->Program().Pid(); }

    void Start() { session_->Start(PANORAMA_PROGRAM, GetParam().environment); }

    // Starts the viewer on the picture and finds its client area on the
    // output, where the picture's corner shows.
    void StartWithPicture() {
        std::filesystem::copy_file(COLUMNS_PICTURE, session_->StartFolder() / "panorama.bmp");
        Start();
        Screenshot shot;
        const auto corner = PollFor(kAppear, [&] {
            shot = Compositor().Shoot();
            return Corner(shot);
        });
        ASSERT_TRUE(corner) << "the picture's corner did not show; program output:\n"
                            << session_->ProgramOutput() << "compositor's log:\n"
                            << Compositor().Log();
        client_ = *corner;
        // The picture is wider than the client area: its row ends at the area's right edge.
        while (client_.x + clientWidth_ < shot.width &&
               ColumnCode::Decode(shot.At(client_.x + clientWidth_, client_.y)))
            ++clientWidth_;
        // Its last column right of the buttons ends at the picture's last row or the area's bottom.
        while (client_.y + pictureHeight_ < shot.height &&
               ColumnCode::Decode(shot.At(client_.x + clientWidth_ - 1, client_.y + pictureHeight_)))
            ++pictureHeight_;
    }

    // The first point of the output, row by row, that shows the picture's
    // pixel (0, 0): the client area's corner while the strip is at 0.
    static std::optional<Point> Corner(const Screenshot& shot) {
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                const auto cell = ColumnCode::Decode(shot.At(x, y));
                if (cell && cell->column == 0 && cell->row == 0) return Point{x, y};
            }
        }
        return std::nullopt;
    }

    // A logical length of the client area, in the output's pixels.
    int OnOutput(int logical) const { return static_cast<int>(std::floor(logical * outputScale_)); }

    // Whether screen pixel (x, y) of the client area shows the picture's
    // pixel there with the strip at `offset`: that pixel alone where it lies
    // on one, otherwise, channel by channel, a blend of the picture pixels
    // around it.
    bool ShowsPicture(std::uint32_t rgb, int x, int y, int offset = 0) const {
        const auto column = static_cast<std::int32_t>(block_.PictureAt(x)) + offset;
        const auto row = static_cast<std::int32_t>(block_.PictureAt(y));
        if (block_.Exact(x) && block_.Exact(y)) return rgb == ColumnCode::Encode(column, row);
        for (int shift : {0, 8, 16}) {
            const std::uint32_t value = rgb >> shift & 0xFFu;
            std::uint32_t least = 0xFF, most = 0;
            for (std::int32_t across : {0, 1}) {
                for (std::int32_t down : {0, 1}) {
                    const std::uint32_t around = ColumnCode::Encode(column + across, row + down) >> shift & 0xFFu;
                    least = std::min(least, around);
                    most = std::max(most, around);
                }
            }
            if (value < least || value > most) return false;
        }
        return true;
    }

    std::optional<int> Offset(const Screenshot& shot) const {
        if (shot.width < client_.x + clientWidth_) return std::nullopt;
        return PictureOffset(shot, client_.x, client_.y, clientWidth_, block_);
    }
    std::optional<int> Offset() { return Offset(Compositor().Shoot()); }

    // The picture area above the buttons, as the output shows it.
    Screenshot PictureArea() {
        const Screenshot shot = Compositor().Shoot();
        Screenshot area{clientWidth_, OnOutput(kButtonTop), {}};
        if (shot.width < client_.x + area.width || shot.height < client_.y + area.height) return {};
        for (int y = 0; y < area.height; ++y) {
            for (int x = 0; x < area.width; ++x) area.pixels.push_back(shot.At(client_.x + x, client_.y + y));
        }
        return area;
    }

    // Whether screen pixel (x, y) of the client area lies on a button.
    bool OnButton(int x, int y) const {
        if (y < OnOutput(kButtonTop) || y >= OnOutput(kButtonTop + 25)) return false;
        for (int i = 0; i < 3; ++i) {
            if (x >= OnOutput(80 * i) && x < OnOutput(80 * i + 75)) return true;
        }
        return false;
    }

    // Checks a screenshot of the window while it scrolls or has stopped: every
    // pixel of the picture around the buttons shows it at the strip's offset, and
    // at a whole-number scale the buttons are drawn as they were in the
    // window's first paint `opened`, the toolkit's own (no part of them
    // missing, blurred or left over from an earlier frame), but where the
    // picture showed through their rounded corners.
    void ExpectWholeFrame(const Screenshot& shot, const Screenshot& opened, const std::string& when) {
        const std::optional<int> offset = Offset(shot);
        ASSERT_TRUE(offset) << when << ": no strip in the client area's top row";
        // At a fraction of a scale, where a compositor's filter or the
        // toolkit's drawing blends the buttons' edges and the background
        // below the picture with it, the rows above the buttons alone.
        const bool wholeScale = outputScale_ == std::round(outputScale_);
        const int rows = wholeScale ? pictureHeight_ : OnOutput(kButtonTop);
        int wrongPicture = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < clientWidth_; ++x) {
                if (!OnButton(x, y) && !ShowsPicture(shot.At(client_.x + x, client_.y + y), x, y, *offset))
                    ++wrongPicture;
            }
        }
        EXPECT_EQ(wrongPicture, 0) << when << ": of " << clientWidth_ << " x " << rows
                                   << " screen pixels of the picture, not on a button, not showing the strip at "
                                   << *offset;
        if (!wholeScale) return;
        const auto seesThrough = [&](int x, int y) {  // the picture, or a blend of it, at the first paint
            const int reach = 2 * block_.screen;      // the corners' smoothing blends two pixels deep
            for (int around = std::max(0, y - reach); around <= std::min(opened.height - 1, y + reach); ++around) {
                for (int across = std::max(0, x - reach); across <= std::min(opened.width - 1, x + reach); ++across) {
                    if (ColumnCode::Decode(opened.At(across, around))) return true;
                }
            }
            return false;
        };
        for (int i = 0; i < 3; ++i) {
            int changed = 0;
            std::string first;  // the first few, as "x,y: before -> now" from the button's corner
            const int left = client_.x + OnOutput(80 * i), top = client_.y + OnOutput(kButtonTop);
            for (int y = top; y < client_.y + OnOutput(kButtonTop + 25); ++y) {
                for (int x = left; x < client_.x + OnOutput(80 * i + 75); ++x) {
                    if (shot.At(x, y) == opened.At(x, y) || seesThrough(x, y)) continue;
                    if (++changed <= 4) {
                        char line[80];
                        std::snprintf(line, sizeof line, " %d,%d: %06x -> %06x;", x - left, y - top,
                                      opened.At(x, y) & 0xFFFFFFu, shot.At(x, y) & 0xFFFFFFu);
                        first += line;
                    }
                }
            }
            EXPECT_EQ(changed, 0) << when << ": pixels of \"" << kCaptions[i] << "\" not as first drawn:" << first;
        }
    }

    // Presses the button with the caption, again until the program is there to take it.
    void Press(const std::string& caption) {
        ASSERT_TRUE(PollFor(kAppear, [&] { return session_->Bus().Press(Pid(), caption); }))
            << "could not press \"" << caption << "\"; program output:\n"
            << session_->ProgramOutput();
    }

    // Samples the offset until `duration` has passed and there are at least
    // `least` samples, for at most a minute (a screenshot of a large output
    // takes a second under an emulator): (seconds since the start, offset),
    // each at the middle of its screenshot's taking.
    OffsetSamples Track(std::chrono::milliseconds duration, std::size_t least) {
        OffsetSamples samples;
        const auto start = Clock::now();
        while ((Clock::now() - start < duration || samples.size() < least) && Clock::now() - start < 60s) {
            const auto before = Clock::now();
            const std::optional<int> offset = Offset();
            const auto middle = before + (Clock::now() - before) / 2;
            if (offset) samples.emplace_back(std::chrono::duration<double>(middle - start).count(), *offset);
        }
        return samples;
    }

    // Scrolls right until the picture's column 0 is inside the client area,
    // about halfway across, and stops it there; false if it never got there.
    // A screenshot and a press take a while, seconds under an emulator, and
    // the picture moves on meanwhile, so "Стоп" is pressed that much before
    // the place, a lag learnt from each try: where it stopped short, from how
    // far it went on; where it went by, the lag is doubled and the picture
    // brought back first.
    bool StopWithColumnZeroInside(double speed) {
        const int visible = static_cast<int>(block_.PictureAt(clientWidth_ - 1)) + 1;
        const int target = -visible / 2;
        double lag = 0.3;  // seconds
        for (int attempt = 0; attempt < 4; ++attempt) {
            Press("Права!");
            const int pressAt = target + static_cast<int>(speed * lag);
            const auto seen = PollFor(60s, [&] {
                const auto offset = Offset();
                return offset && *offset <= pressAt ? offset : std::nullopt;
            });
            if (!seen) return false;
            Press("Стоп");
            std::this_thread::sleep_for(200ms);  // a tick already queued may still land
            const auto stopped = Offset();
            if (stopped && *stopped < 0) return true;
            if (stopped) {
                lag = std::max(0.1, (*seen - *stopped) / speed * 1.1);
                continue;
            }
            lag = std::max(2 * lag, (*seen + visible) / speed);
            Press("Лева!");
            if (!PollFor(60s, [&] { return Offset().value_or(-1) >= 0; })) return false;
            Press("Стоп");
        }
        return false;
    }

    std::unique_ptr<WaylandSession> session_;
    double outputScale_ = 1;
    BlockSize block_;
    Point client_;  // the client area's corner on the output
    int clientWidth_ = 0;
    int pictureHeight_ = 0;  // the screen rows of the client area that show the picture
};

TEST_P(ViewerOnWayland, OpensWithItsButtonsShowingThePictureFromItsCornerInExactBlocks) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture());

    const std::optional<AccessibleNode> tree = PollFor(kAppear, [&]() -> std::optional<AccessibleNode> {
        std::optional<AccessibleNode> read = session_->Tree();
        return read && read->Find("frame") ? read : std::nullopt;
    });
    ASSERT_TRUE(tree) << "no frame on the accessibility bus";
    const AccessibleNode& frame = *tree->Find("frame");
    EXPECT_EQ(frame.name, "Form1");
    std::vector<std::string> buttons;
    for (const AccessibleNode& child : frame.children) {
        if (child.role == "push button") buttons.push_back(child.name);
    }
    EXPECT_EQ(buttons, std::vector<std::string>(std::begin(kCaptions), std::end(kCaptions)));
    if (const std::optional<bool> listed = Compositor().HasWindow(Pid(), "Form1")) {
        EXPECT_TRUE(*listed);
    }

    const Screenshot area = PictureArea();
    ASSERT_EQ(area.width, clientWidth_);
    std::printf("client area at %d,%d on the output, %d screen pixels wide\n", client_.x, client_.y, clientWidth_);
    int wrong = 0;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) wrong += ShowsPicture(area.At(x, y), x, y) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << "of " << area.width << " x " << area.height
                        << " screen pixels, not showing the picture's pixel (" << block_.picture << "x / "
                        << block_.screen << ", " << block_.picture << "y / " << block_.screen << ")";

    // The buttons in their row, with the picture between them.
    const Screenshot shot = Compositor().Shoot();
    const int y = client_.y + OnOutput(kButtonTop + 12);
    const auto picturePixels = [&](int from, int to) {  // logical columns of the client area
        int count = 0;
        for (int x = client_.x + OnOutput(from); x < client_.x + OnOutput(to); ++x)
            count += ColumnCode::Decode(shot.At(x, y)) ? 1 : 0;
        return count;
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(picturePixels(80 * i + 2, 80 * i + 73), 0) << "\"" << kCaptions[i] << "\" not shown";
        // The client area may end at the last button's edge: the toolkit's
        // GNOME-style frame leaves it the buttons' row, 235 pixels, and no more.
        if (OnOutput(80 * i + 79) > clientWidth_) continue;
        EXPECT_GT(picturePixels(80 * i + 76, 80 * i + 79), 0) << "no picture right of \"" << kCaptions[i] << "\"";
    }
    // Sharp at 200 %: the captions drawn at the output's pixels, not in
    // blocks of two as a window drawn at 100 % and enlarged would show them.
    if (block_.screen == 2 && block_.picture == 1) {
        for (int i = 0; i < 3; ++i) {
            int finer = 0;  // blocks of 2 x 2 screen pixels, from the client area's corner, not of one colour
            for (int y = client_.y + OnOutput(kButtonTop + 5); y < client_.y + OnOutput(kButtonTop + 20); y += 2) {
                for (int x = client_.x + OnOutput(80 * i + 5); x < client_.x + OnOutput(80 * i + 70); x += 2) {
                    const std::uint32_t corner = shot.At(x, y);
                    finer +=
                        shot.At(x + 1, y) != corner || shot.At(x, y + 1) != corner || shot.At(x + 1, y + 1) != corner
                            ? 1
                            : 0;
                }
            }
            EXPECT_GT(finer, 0) << "\"" << kCaptions[i] << "\" drawn in blocks of 2 x 2 screen pixels";
        }
    }

    // Weston places the window at its size, with the toolkit's frame and
    // title bar around the client area; sway tiles it over the output.
    if (GetParam().kind == &kWeston) {
        const ScreenArea frame = DrawnArea(shot, shot.At(0, 0));
        EXPECT_EQ(frame.width, OnOutput(kFormWidth));
        EXPECT_EQ(frame.height, OnOutput(kFormHeight));
    }

    // Nothing moves until a button is pressed: watch for ten ticks' time.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(PictureArea() == area);
}

TEST_P(ViewerOnWayland, ScrollsLeftAt100PicturePixelsASecondStopsAndScrollsRightPastTheFirstColumn) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture());
    const Screenshot opened = Compositor().Shoot();
    ASSERT_EQ(Offset(opened), 0);

    ASSERT_NO_FATAL_FAILURE(Press("Лева!"));
    ASSERT_TRUE(PollFor(2s, [&] { return Offset().value_or(0) > 0; })) << "\"Лева!\" did not move the picture";
    const auto samples = Track(3s, 5);
    ASSERT_GE(samples.size(), 5u);
    const double speed = ScrollSpeed(samples);
    const double seconds = samples.back().first - samples.front().first;
    std::printf("scrolling left: %.1f picture pixels per second over %.2f s in %zu screenshots\n", speed, seconds,
                samples.size());
    // 5 pixels per 50 ms tick; a busy machine drops ticks, nothing makes it faster.
    EXPECT_GT(speed, 60) << "picture pixels per second";
    EXPECT_LT(speed, 115) << "picture pixels per second";
    // Every frame whole, each on a buffer that the toolkit may have filled
    // with another frame before.
    for (int i = 0; i < 4; ++i)
        ASSERT_NO_FATAL_FAILURE(ExpectWholeFrame(Compositor().Shoot(), opened, "scrolling, shot " + std::to_string(i)));

    ASSERT_NO_FATAL_FAILURE(Press("Стоп"));
    std::this_thread::sleep_for(200ms);  // a tick already queued may still land
    const auto held = Offset();
    ASSERT_TRUE(held);
    std::this_thread::sleep_for(400ms);
    const Screenshot stopped = Compositor().Shoot();
    EXPECT_EQ(Offset(stopped), held) << "\"Стоп\" did not hold the picture";
    ASSERT_NO_FATAL_FAILURE(ExpectWholeFrame(stopped, opened, "stopped"));

    // Back past column 0: the picture's first column moves into the client
    // area and the background shows to its left.
    ASSERT_TRUE(StopWithColumnZeroInside(std::max(speed, 50.0)))
        << "\"Права!\" did not bring the picture back past column 0";
    const Screenshot area = PictureArea();
    const auto offset = PictureOffset(area, 0, 0, area.width, block_);
    ASSERT_TRUE(offset);
    ASSERT_LT(*offset, 0);
    EXPECT_EQ(*offset % 5, 0);
    const std::uint32_t background = area.At(0, 0);
    EXPECT_FALSE(ColumnCode::Decode(background));
    for (int y = 0; y < area.height; y += 7) {
        for (int x = 0; x < area.width; ++x) {
            if (!block_.Exact(x) || !block_.Exact(y)) continue;
            const auto cell = ColumnCode::Decode(area.At(x, y));
            if (block_.PictureAt(x) < -*offset) {
                ASSERT_EQ(area.At(x, y), background) << "left of the picture at " << x << "," << y;
            } else {
                ASSERT_TRUE(cell && cell->column == block_.PictureAt(x) + *offset) << "at " << x << "," << y;
            }
        }
    }
}

TEST_P(ViewerOnWayland, MissingPictureShowsTheBoxFirstAndTheWindowAfterItsOK) {
    Start();  // no panorama.bmp in its folder
    const auto hasAlert = [](const AccessibleNode& tree) {
        const AccessibleNode* alert = tree.Find("alert");
        return alert != nullptr && alert->Find("label") != nullptr && alert->Find("push button") != nullptr;
    };
    std::optional<AccessibleNode> tree;
    PollFor(kAppear, [&] {
        tree = session_->Tree();
        return tree && hasAlert(*tree);
    });
    ASSERT_TRUE(tree && hasAlert(*tree)) << "no box on the accessibility bus; program output:\n"
                                         << session_->ProgramOutput();
    const AccessibleNode& alert = *tree->Find("alert");
    EXPECT_EQ(alert.name, "Panorama");
    EXPECT_EQ(alert.Find("label")->name, "Cannot open file panorama.bmp.");
    EXPECT_EQ(alert.Find("push button")->name, "OK");
    EXPECT_FALSE(tree->Find("frame")) << "the window opened before the box was dismissed";
    if (const std::optional<bool> listed = Compositor().HasWindow(Pid(), "Panorama")) {
        EXPECT_TRUE(*listed);
    }
    if (const std::optional<bool> listed = Compositor().HasWindow(Pid(), "Form1")) {
        EXPECT_FALSE(*listed);
    }
    // The compositor shows the box: the output is not its background alone.
    ScreenArea box;
    PollFor(kAppear, [&] {
        const Screenshot shot = Compositor().Shoot();
        box = shot.pixels.empty() ? ScreenArea{} : DrawnArea(shot, shot.At(0, 0));
        return box.width > 0;
    });
    EXPECT_GT(box.width, 0) << "nothing on the output but its background";
    std::printf("the box drawn over %d x %d pixels of the output\n", box.width, box.height);
    std::this_thread::sleep_for(300ms);
    tree = session_->Tree();
    EXPECT_TRUE(tree && !tree->Find("frame")) << "the window opened while the box was up";

    ASSERT_NO_FATAL_FAILURE(Press("OK"));
    const bool opened = PollFor(kAppear, [&] {
        tree = session_->Tree();
        return tree && tree->Find("frame") && !tree->Find("alert");
    });
    ASSERT_TRUE(opened) << "no window after the box's OK";
    if (const std::optional<bool> listed = Compositor().HasWindow(Pid(), "Form1")) {
        EXPECT_TRUE(*listed);
    }
    if (const std::optional<bool> listed = Compositor().HasWindow(Pid(), "Panorama")) {
        EXPECT_FALSE(*listed);
    }
    EXPECT_TRUE(session_->Program().Running());
    // An empty picture: the output shows none of it.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(Corner(Compositor().Shoot()));
}

// sway tiles the window over the whole output: a common monitor's, which at
// 150 % is 1280 x 720 logical pixels. Where the logical size times the scale
// is no whole number, the compositor shrinks a window's buffer by a little
// more or less than the scale, and its filter blends the picture's edges.
const OutputMode kMonitor{1920, 1080, "1"};

OutputMode At(OutputMode mode, std::string scale) {
    mode.scale = std::move(scale);
    return mode;
}

// mutter takes a scale of 2 only for a monitor of at least 800 x 600 logical
// pixels. A GNOME session names its desktop, and the toolkit picks its frame
// in GNOME's style by it where it has one.
const OutputMode kLargeMonitor{1920, 1200, "1"};
const std::map<std::string, std::string> kGnomeSession{{"XDG_CURRENT_DESKTOP", "GNOME"}};

INSTANTIATE_TEST_SUITE_P(
    Compositors, ViewerOnWayland,
    testing::Values(WaylandCase{"Weston", &kWeston, {}}, WaylandCase{"WestonAt2", &kWeston, At({}, "2")},
                    WaylandCase{"Sway", &kSway, kMonitor}, WaylandCase{"SwayAt2", &kSway, At(kMonitor, "2")},
                    WaylandCase{"SwayAt1_5", &kSway, At(kMonitor, "1.5")},
                    WaylandCase{"SwayAt1_5PassedThrough",
                                &kSway,
                                At(kMonitor, "1.5"),
                                {{"QT_SCALE_FACTOR_ROUNDING_POLICY", "PassThrough"}}},
                    WaylandCase{"Mutter", &kMutter, OutputMode{}, kGnomeSession},
                    WaylandCase{"MutterAt2", &kMutter, At(kLargeMonitor, "2"), kGnomeSession},
                    WaylandCase{"Kwin", &kKwin, OutputMode{}}, WaylandCase{"KwinAt2", &kKwin, At({}, "2")}),
    [](const auto& info) { return info.param.name; });

// Closing needs a way to ask for it: sway's close request through its IPC,
// mutter's key binding for it, KWin's scripting, or a click on the close
// button of the title bar where there is a pointer.
// Weston's headless backend has no seat, so no pointer, and Weston takes no
// request to close a window from another program: on Weston the close is
// checked with its X11 backend, whose seat is the X server's pointer.
class ClosingOnWayland : public ViewerOnWayland {};

TEST_P(ClosingOnWayland, WhileScrollingEndsTheProgramWithStatus0) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture());
    ASSERT_NO_FATAL_FAILURE(Press("Лева!"));
    ASSERT_TRUE(PollFor(2s, [&] { return Offset().value_or(0) > 0; }));

    ASSERT_TRUE(Compositor().Close(Pid(), "Form1")) << "the compositor did not take the close request";
    const auto status = session_->Program().WaitForExit(5s);
    ASSERT_TRUE(status) << "still running 5 s after its window was closed, "
                        << (Offset() ? "which is still on the output" : "which has gone from the output");
    EXPECT_EQ(DescribeWaitStatus(*status), "exit status 0") << "program output:\n" << session_->ProgramOutput();
}

// The compositor asks for each frame when it will show it, and stops asking
// while the window is off the output; the window need not paint then. The
// ticks go on all the same, each moving the strip once, and the window shows
// the strip of the moment as soon as it is back. Hiding the window needs a
// compositor that can take it off the output: sway's and mutter's
// workspaces, KWin's desktops.
class HidingOnWayland : public ViewerOnWayland {};

TEST_P(HidingOnWayland, TicksGoOnWhileHiddenAndTheStripOfTheMomentShowsWhenBack) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture());
    ASSERT_NO_FATAL_FAILURE(Press("Лева!"));
    ASSERT_TRUE(PollFor(2s, [&] { return Offset().value_or(0) > 0; })) << "\"Лева!\" did not move the picture";
    const auto start = Clock::now();
    // Samples timed from `start`.
    const auto track = [&](std::chrono::milliseconds duration, std::size_t least) {
        const double from = std::chrono::duration<double>(Clock::now() - start).count();
        OffsetSamples samples = Track(duration, least);
        for (auto& sample : samples) sample.first += from;
        return samples;
    };
    const OffsetSamples before = track(2s, 3);
    ASSERT_GE(before.size(), 3u);

    ASSERT_TRUE(Compositor().SetWindowsShown(false));
    ASSERT_TRUE(PollFor(2s, [&] { return !Offset(); })) << "the window stayed on the output";
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(Compositor().SetWindowsShown(true));

    // The first strip shown again is the one of the moment, not the last one
    // painted before the window went: it lies on the line that the strips after it follow.
    OffsetSamples first;
    PollFor(2s, [&] {
        first = track(1ms, 1);
        return !first.empty();
    });
    ASSERT_EQ(first.size(), 1u) << "the picture did not come back";
    const OffsetSamples after = track(2s, 3);
    ASSERT_GE(after.size(), 3u);
    const double pace = ScrollSpeed(after);
    const OffsetSamples across{before.front(), after.back()};
    std::printf(
        "%.1f picture pixels a second before the window was hidden, %.1f after, %.1f across; the first "
        "strip shown again at %d, %.1f s after it was hidden\n",
        ScrollSpeed(before), pace, ScrollSpeed(across), first.front().second,
        first.front().first - before.back().first);
    EXPECT_EQ(first.front().second % 5, 0);
    const double expected = after.front().second - pace * (after.front().first - first.front().first);
    EXPECT_NEAR(first.front().second, expected, 30) << "the strip first shown again was not the one of the moment";
    // Across the hidden stretch, as before and after it: 5 pixels per 50 ms
    // tick; a busy machine drops ticks, nothing makes it faster.
    for (const double speed : {ScrollSpeed(before), pace, ScrollSpeed(across)}) {
        EXPECT_GT(speed, 60) << "picture pixels per second";
        EXPECT_LT(speed, 115) << "picture pixels per second";
    }
}

INSTANTIATE_TEST_SUITE_P(Compositors, HidingOnWayland,
                         testing::Values(WaylandCase{"Sway", &kSway, kMonitor},
                                         WaylandCase{"SwayAt2", &kSway, At(kMonitor, "2")},
                                         WaylandCase{"Mutter", &kMutter, OutputMode{}, kGnomeSession},
                                         WaylandCase{"MutterAt2", &kMutter, At(kLargeMonitor, "2"), kGnomeSession},
                                         WaylandCase{"Kwin", &kKwin, OutputMode{}},
                                         WaylandCase{"KwinAt2", &kKwin, At({}, "2")}),
                         [](const auto& info) { return info.param.name; });

// Keys need a keyboard on the seat: sway's virtual ones (wtype), mutter's
// remote-desktop one, KWin's fake input, or the X server's under Weston's X11
// backend; Weston's headless backend has none.
class KeysOnWayland : public ViewerOnWayland {};

TEST_P(KeysOnWayland, ReturnTakesTheBoxsOK) {
    Start();  // no panorama.bmp in its folder
    std::optional<AccessibleNode> tree;
    const auto showing = [&](std::string_view role) {
        tree = session_->Tree();
        return tree && tree->Find(role) != nullptr;
    };
    ASSERT_TRUE(PollFor(kAppear, [&] { return showing("alert"); })) << "no box";
    // Again until the box has the keyboard's focus; once it has gone, the window takes no Return.
    int presses = 0;
    const bool opened = PollFor(kAppear, [&] {
        if (!Compositor().PressKey("Return")) return false;
        ++presses;
        return PollFor(1s, [&] { return showing("frame") && !tree->Find("alert"); });
    });
    EXPECT_TRUE(opened) << "Return did not take the box's OK";
    std::printf("the box took Return at press %d\n", presses);
}

TEST_P(KeysOnWayland, SpacePressesTheFocusedFirstButton) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture());
    // Again until the window has the keyboard's focus: "Лева!" once more changes nothing.
    int presses = 0;
    const bool moved = PollFor(kAppear, [&] {
        if (!Compositor().PressKey("space")) return false;
        ++presses;
        return PollFor(1s, [&] { return Offset().value_or(0) > 0; });
    });
    EXPECT_TRUE(moved) << "Space did not press \"Лева!\"";
    std::printf("\"Лева!\" took Space at press %d\n", presses);
}

INSTANTIATE_TEST_SUITE_P(Compositors, KeysOnWayland,
                         testing::Values(WaylandCase{"WestonOnX11", &kWestonOnX11, {}},
                                         WaylandCase{"Sway", &kSway, kMonitor},
                                         WaylandCase{"Mutter", &kMutter, OutputMode{}, kGnomeSession},
                                         WaylandCase{"MutterAt2", &kMutter, At(kLargeMonitor, "2"), kGnomeSession},
                                         WaylandCase{"Kwin", &kKwin, OutputMode{}},
                                         WaylandCase{"KwinAt2", &kKwin, At({}, "2")}),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Compositors, ClosingOnWayland,
                         testing::Values(WaylandCase{"WestonOnX11", &kWestonOnX11, {}},
                                         WaylandCase{"WestonOnX11At2", &kWestonOnX11, At({}, "2")},
                                         WaylandCase{"Sway", &kSway, kMonitor},
                                         WaylandCase{"SwayAt2", &kSway, At(kMonitor, "2")},
                                         WaylandCase{"SwayAt1_5", &kSway, At(kMonitor, "1.5")},
                                         WaylandCase{"Mutter", &kMutter, OutputMode{}, kGnomeSession},
                                         WaylandCase{"MutterAt2", &kMutter, At(kLargeMonitor, "2"), kGnomeSession},
                                         WaylandCase{"Kwin", &kKwin, OutputMode{}},
                                         WaylandCase{"KwinAt2", &kKwin, At({}, "2")}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
