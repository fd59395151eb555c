/*
 * Checks the scroll rules with no window or timer, by calling them directly and comparing the
 * position, step and tick flag they leave. The command tables go as strings through Play, which
 * works on a View made new for each case; other tests set the position or step themselves before
 * calling a rule. The rest ask for the source and destination rectangles of a client area,
 * including one whose right edge passes the 32-bit range.
 */
#include "ScrollRules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Whether ticks arrive, for the rules on their own.
struct RunningFlag {
    bool running = true;  // the tick timer is on until the window's creation switches it off
    void SetEnabled(bool on) { running = on; }
};

// The view as the rules see it on their own: position, step and a running flag.
struct View {
    std::int32_t offset = 0;
    std::int32_t step = 0;
    RunningFlag ticks;
    // The rules work on the two members above, not on copies of their values: tests write offset
    // and step later and see Tick use them.
    ScrollRules rules{offset, step};
};

// Commands as letters: C created, L "Лева!", S "Стоп", R "Права!", T one tick.
void Play(View& view, const std::string& commands) {
    for (char command : commands) {
        switch (command) {
            case 'C': view.rules.WindowCreated(view.ticks); break;
            case 'L': view.rules.ScrollLeft(view.ticks); break;
            case 'S': view.rules.Stop(view.ticks); break;
            case 'R': view.rules.ScrollRight(view.ticks); break;
            // Tick takes no flag, so a T is played even while the ticks are off. The table
            // therefore has T only after an L or R has switched them on.
            case 'T': view.rules.Tick(); break;
            // FAIL returns from Play only; the calling test still goes on to its own checks.
            default: FAIL() << "unknown command " << command;
        }
    }
}

struct Case {
    const char* what;
    std::string commands;
    std::int32_t offset;
    std::int32_t step;
    bool running;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.commands << '"'; }

class Commands : public testing::TestWithParam<Case> {};

TEST_P(Commands, LeaveTheViewAsExpected) {
    const Case& c = GetParam();
    View view;
    Play(view, c.commands);
    EXPECT_EQ(view.offset, c.offset);
    EXPECT_EQ(view.step, c.step);
    EXPECT_EQ(view.ticks.running, c.running);
}

const std::string twenty(20, 'T');

// A direction sets the step to 5 or -5 and a tick adds it once: CLTTRT goes 5, 10, then back to 5
// with the step at -5.
INSTANTIATE_TEST_SUITE_P(ScrollRules, Commands,
                         testing::Values(Case{"creation stops the ticks at column 0", "C", 0, 0, false},
                                         Case{"stop before any other command changes nothing", "CS", 0, 0, false},
                                         Case{"stop while stopped changes nothing", "CLTSS", 5, 5, false},
                                         Case{"left then one tick", "CLT", 5, 5, true},
                                         Case{"right goes past column 0", "CRTTT", -15, -5, true},
                                         Case{"a repeated direction keeps the speed", "CLLTLT", 10, 5, true},
                                         Case{"reversing replaces the step", "CLTTRT", 5, -5, true},
                                         Case{"stop keeps position and step", "CLTTS", 10, 5, false},
                                         Case{"resume continues from the kept position", "CLTTSLT", 15, 5, true},
                                         Case{"twenty ticks left move by 100", "CL" + twenty, 100, 5, true},
                                         Case{"twenty ticks right move by -100", "CR" + twenty, -100, -5, true},
                                         Case{"creation again returns to 0 and keeps the step", "CRTTC", 0, -5, false}),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest takes only letters, digits and underscores here, and no
                             // name twice, so descriptions that differ only in punctuation would
                             // clash. The cast keeps negative char values out of isalnum, where
                             // they are undefined.
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Looks at the position after every tick, where the table sees only the end.
TEST(ScrollRules, RightGivesMinus5Minus10Minus15) {
    View view;
    Play(view, "CR");
    for (std::int32_t expected : {-5, -10, -15, -20}) {
        view.rules.Tick();
        EXPECT_EQ(view.offset, expected);
    }
}

// 2147483645 + 5 is 2147483650, which less 2^32 gives -2147483646. The second half crosses the
// lower end in the same way.
TEST(ScrollRules, AdditionWrapsAroundIn32Bits) {
    View view;
    view.offset = 2147483645;
    view.step = 5;
    view.rules.Tick();
    EXPECT_EQ(view.offset, -2147483646);

    view.offset = INT32_MIN + 2;
    view.step = -5;
    view.rules.Tick();
    EXPECT_EQ(view.offset, INT32_MAX - 2);
}

struct WindowCase {
    std::int32_t offset, width, height;
    TRect source, dest;
};

void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << "offset " << c.offset << ", client " << c.width << " x " << c.height;
}

class SourceWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(SourceWindow, FollowsOffsetAndClientSize) {
    const WindowCase& c = GetParam();
    View view;
    view.offset = c.offset;
    EXPECT_EQ(view.rules.SourceWindow(c.width, c.height), c.source);
    EXPECT_EQ(ScrollRules::ClientRect(c.width, c.height), c.dest);
}

// The source runs from the offset to offset + width, so -15 with width 100 ends at 85. In the last
// case INT32_MAX - 10 + 100 wraps to INT32_MIN + 89.
INSTANTIATE_TEST_SUITE_P(
    ScrollRules, SourceWindow,
    testing::Values(WindowCase{0, 230, 222, {0, 0, 230, 222}, {0, 0, 230, 222}},  // top-left corner at start
                    WindowCase{-15, 100, 50, {-15, 0, 85, 50}, {0, 0, 100, 50}},  // left of column 0
                    WindowCase{40, 0, 50, {40, 0, 40, 50}, {0, 0, 0, 50}},        // width 0: nothing to copy
                    WindowCase{40, 100, 0, {40, 0, 140, 0}, {0, 0, 100, 0}},      // height 0: nothing to copy
                    WindowCase{INT32_MAX - 10, 100, 5, {INT32_MAX - 10, 0, INT32_MIN + 89, 5}, {0, 0, 100, 5}}));

// Right minus left wraps back by the same 2^32, so the width survives although the edges look
// reversed.
TEST(ScrollRules, WrappedSourceWindowKeepsItsWidth) {
    View view;
    view.offset = INT32_MAX - 10;
    const TRect source = view.rules.SourceWindow(100, 5);
    EXPECT_LT(source.Right, source.Left);  // the right edge wrapped
    EXPECT_EQ(source.Width(), 100);
}

}  // namespace
