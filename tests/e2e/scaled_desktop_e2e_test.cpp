// The real viewer on an X desktop at 200 %, asked for as users ask for it:
// Xft.dpi in the X resources, or the toolkit's own variables. The window, its
// buttons and their text come out twice as large; the picture shows with
// each of its pixels a 2 x 2 block of screen pixels, and a tick moves it 5
// picture pixels, 10 screen pixels. At 150 %, which the toolkit rounds to 200 %,
// the window and the error box come out as at 200 %.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PictureOffset.h"
#include "Poll.h"
#include "ViewerSession.h"
#include "support/ColumnCode.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kScale = 2;
constexpr int kFormWidth = 246;  // outer size in logical pixels, from the form description
constexpr int kFormHeight = 261;
constexpr int kButtonTop = 200;  // logical client coordinates of the button row
constexpr auto kAppear = 20s;

struct ScaleCase {
    std::string name;
    std::string resources;  // the X resources, as xrdb would set them
    std::map<std::string, std::string> environment;
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class ScaledDesktop : public testing::TestWithParam<ScaleCase> {
protected:
    ScaledDesktop() : session_(1280, 800) {}

    void StartWithPicture() {
        std::filesystem::copy_file(COLUMNS_PICTURE, session_.StartFolder() / "panorama.bmp");
        session_.Screen().SetResources(GetParam().resources);
        session_.Start(PANORAMA_PROGRAM, GetParam().environment);
        const auto window = session_.WaitForWindow("Form1", kAppear);
        ASSERT_TRUE(window) << "no window; program output:\n" << session_.ProgramOutput();
        window_ = *window;
    }

    ScreenArea Client() { return session_.Screen().ClientArea(window_); }

    std::optional<int> Offset() {
        const ScreenArea client = Client();
        return PictureOffset(session_.Screen().Grab({client.x, client.y, client.width, 1}), 0, 0, client.width,
                             BlockSize{.screen = kScale, .picture = 1});
    }

    ViewerSession session_;
    WindowId window_ = 0;
};

TEST_P(ScaledDesktop, WindowDoublesAndThePictureShowsInBlocksMoving200ScreenPixelsASecond) {
    ASSERT_NO_FATAL_FAILURE(StartWithPicture());
    // The window opens with its client area at twice the form's outer size
    // and makes room for the frame once the window manager has framed it; on
    // a busy machine that comes a while later, and the picture is read after.
    const bool roomForTheFrame = PollFor(5s, [&] {
        const ScreenArea client = Client();
        return client.width < kScale * kFormWidth && client.height < kScale * kFormHeight;
    });
    ASSERT_TRUE(roomForTheFrame) << "client area " << Client().width << "x" << Client().height;
    ASSERT_EQ(PollFor(kAppear, [&] { return Offset(); }), 0);

    // The window manager's frame keeps its size; the client area is the rest of twice the form's.
    const ScreenArea client = Client();
    EXPECT_GE(client.width, kScale * (kFormWidth - 10));
    EXPECT_LE(client.width, kScale * kFormWidth);
    EXPECT_GE(client.height, kScale * (kFormHeight - 40));
    EXPECT_LE(client.height, kScale * kFormHeight);

    const Screenshot picture = session_.Screen().Grab({client.x, client.y, client.width, kScale * kButtonTop});
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const auto cell = ColumnCode::Decode(picture.At(x, y));
            if (!cell || cell->column != x / kScale || cell->row != y / kScale % ColumnCode::kRowPeriod) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "screen pixels not showing picture pixel (x / 2, y / 2)";

    session_.PressButton(window_, 0, kScale);  // "Лева!"
    ASSERT_TRUE(PollFor(2s, [&] { return Offset().value_or(0) > 0; })) << "\"Лева!\" did not move the picture";
    OffsetSamples samples;
    const auto start = Clock::now();
    while (Clock::now() - start < 1500ms) {
        if (const auto offset = Offset())
            samples.emplace_back(std::chrono::duration<double>(Clock::now() - start).count(), *offset);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(samples.size(), 10u);
    const double seconds = samples.back().first - samples.front().first;
    const double speed = kScale * ScrollSpeed(samples);
    std::printf("%s: %.1f screen pixels per second over %.2f s\n", GetParam().name.c_str(), speed, seconds);
    // 10 screen pixels per 50 ms tick; a busy machine drops ticks, nothing makes it faster.
    EXPECT_GT(speed, 120) << "screen pixels per second";
    EXPECT_LT(speed, 230) << "screen pixels per second";
}

INSTANTIATE_TEST_SUITE_P(At200Percent, ScaledDesktop,
                         testing::Values(ScaleCase{"XftDpi192", "Xft.dpi:\t192\n", {}},
                                         ScaleCase{"QtScaleFactor2", "", {{"QT_SCALE_FACTOR", "2"}}},
                                         ScaleCase{"QtScreenScaleFactors2", "", {{"QT_SCREEN_SCALE_FACTORS", "2"}}}),
                         [](const auto& info) { return info.param.name; });

// Runs of rows holding text, drawn anti-aliased in black on a light ground:
// rows with a dark grey pixel at or right of `fromX`, as {top, height}. The
// picture's colours are never grey.
std::vector<std::pair<int, int>> TextRows(const Screenshot& shot, int fromX = 0) {
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < shot.height; ++y) {
        bool text = false;
        for (int x = fromX; x < shot.width && !text; ++x) {
            const std::uint32_t rgb = shot.At(x, y);
            const int red = static_cast<int>(rgb >> 16 & 0xFF), green = static_cast<int>(rgb >> 8 & 0xFF),
                      blue = static_cast<int>(rgb & 0xFF);
            text = std::max({red, green, blue}) - std::min({red, green, blue}) <= 24 && red + green + blue < 3 * 128;
        }
        if (!text) continue;
        if (!runs.empty() && runs.back().first + runs.back().second == y) {
            ++runs.back().second;
        } else {
            runs.emplace_back(y, 1);
        }
    }
    return runs;
}

// What the viewer started without its picture shows at Xft.dpi `dpi`: the
// error box, first, and then the window's button captions, from the window's
// client area (the picture missing, only they hold text).
struct BoxAndCaptions {
    int boxWidth = 0;
    int boxHeight = 0;
    int textHeight = 0;  // of the message, the box's first text right of its icon
    int captionHeight = 0;
    Screenshot box;
};

// A grab of `window`'s client area once two grabs in a row agree and hold text.
std::optional<Screenshot> Drawn(Desktop& screen, WindowId window) {
    std::optional<Screenshot> last;
    return PollFor(kAppear, [&]() -> std::optional<Screenshot> {
        Screenshot shot = screen.Grab(screen.ClientArea(window));
        const bool settled = last && *last == shot && !TextRows(shot).empty();
        last = std::move(shot);
        if (settled) return last;
        std::this_thread::sleep_for(100ms);
        return std::nullopt;
    });
}

BoxAndCaptions ShownAt(int dpi) {
    ViewerSession session(1280, 800);
    Desktop& screen = session.Screen();
    // Appended, not added: GCC 12 sees an overlapping copy in "..." + std::string + "..." on 32-bit targets.
    screen.SetResources(std::string("Xft.dpi:\t").append(std::to_string(dpi)).append("\n"));
    session.Start(PANORAMA_PROGRAM);
    BoxAndCaptions shown;
    const std::optional<WindowId> box = session.WaitForWindow("Panorama", kAppear);
    const std::optional<Screenshot> boxShot = box ? Drawn(screen, *box) : std::nullopt;
    if (!boxShot) {
        ADD_FAILURE() << dpi << " dpi: no box drawn; program output:\n" << session.ProgramOutput();
        return shown;
    }
    shown.box = *boxShot;
    shown.boxWidth = boxShot->width;
    shown.boxHeight = boxShot->height;
    // Right of the icon, which takes the box's left quarter or less.
    const std::vector<std::pair<int, int>> boxText = TextRows(*boxShot, boxShot->width * 3 / 10);
    shown.textHeight = boxText.empty() ? 0 : boxText.front().second;

    PollFor(kAppear, [&] { return screen.ActiveWindow() == box; });
    screen.PressKey("Return");  // OK
    const std::optional<WindowId> window = session.WaitForWindow("Form1", kAppear);
    const std::optional<Screenshot> client = window ? Drawn(screen, *window) : std::nullopt;
    if (!client) {
        ADD_FAILURE() << dpi << " dpi: no window drawn after OK; program output:\n" << session.ProgramOutput();
        return shown;
    }
    for (const auto& [top, height] : TextRows(*client)) shown.captionHeight = std::max(shown.captionHeight, height);
    return shown;
}

// The toolkit rounds 150 % to 200 % for the window, and the box follows:
// its size and the height of its text are as at 200 %, as the window's
// captions are. Text heights are those of the text drawn, in screen pixels.
TEST(ScaledDesktopErrorBox, At150PercentIsAsAt200PercentAsTheWindowsCaptionsAre) {
    const BoxAndCaptions at150 = ShownAt(144);
    const BoxAndCaptions at200 = ShownAt(192);
    for (const auto& [name, shown] : {std::pair{"150 %", &at150}, std::pair{"200 %", &at200}}) {
        std::printf("%s: box %d x %d, its text %d pixels high, the window's captions %d\n", name, shown->boxWidth,
                    shown->boxHeight, shown->textHeight, shown->captionHeight);
    }
    ASSERT_GT(at200.captionHeight, 0);
    EXPECT_EQ(at150.captionHeight, at200.captionHeight) << "the window is not at 200 %";
    EXPECT_NEAR(at150.boxWidth, at200.boxWidth, 1);
    EXPECT_NEAR(at150.boxHeight, at200.boxHeight, 1);
    EXPECT_NEAR(at150.textHeight, at200.textHeight, 1);
    if (at150.box.width == at200.box.width && at150.box.height == at200.box.height) {
        const auto differing = std::inner_product(at150.box.pixels.begin(), at150.box.pixels.end(),
                                                  at200.box.pixels.begin(), 0, std::plus<>(), std::not_equal_to<>());
        std::printf("the box's pixels differing between 150 %% and 200 %%: %d\n", differing);
    }
}

}  // namespace
