// The viewer as a screen reader meets it, read through a private
// accessibility bus: the window and its buttons by name and in tab order,
// the error box with its exact text; and the error box's text as the
// clipboard holds it after the copy key.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "AccessibilityBus.h"
#include "Poll.h"
#include "ViewerSession.h"
#include "support/BmpWriter.h"
#include "support/ChildProcess.h"
#include "support/ColumnCode.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kAppear = 20s;  // generous: a loaded machine starts Qt slowly

// The objects directly below `parent` with the role, in the reader's order.
std::vector<const AccessibleNode*> ChildrenWithRole(const AccessibleNode& parent, std::string_view role) {
    // The pointers lead into parent.children, so they hold only as long as the tree they came from
    // is kept unchanged.
    std::vector<const AccessibleNode*> found;
    for (const AccessibleNode& child : parent.children) {
        if (child.role == role) found.push_back(&child);
    }
    return found;
}

// One line for each object, indented two spaces a level, so a button two levels down starts after
// four spaces. It serves the failure messages, hence the text for a tree that was never read.
std::string Describe(const std::optional<AccessibleNode>& tree, int depth = 0) {
    if (!tree) return "(not on the bus)";
    std::string text = std::string(2 * depth, ' ') + tree->role + " \"" + tree->name + "\"\n";
    for (const AccessibleNode& child : tree->children) text += Describe(child, depth + 1);
    return text;
}

class ScreenReader : public testing::Test {
protected:
    // bus_ is built in the session's scratch folder, so session_ must be declared before it.
    ScreenReader() : session_(1280, 800), bus_(session_.Scratch()) {}

    // Not part of the constructor, since a test first puts its panorama.bmp, or none, into the
    // start folder.
    void Start() { session_.Start(PANORAMA_PROGRAM, bus_.ProgramEnvironment()); }

    // The program's tree once `ready` holds of it, or the last one read.
    std::optional<AccessibleNode> TreeOnce(const std::function<bool(const AccessibleNode&)>& ready) {
        // Kept outside the poll so that the last tree survives a timeout and can be printed. A
        // returned tree therefore doesn't prove that `ready` held, and callers check again.
        std::optional<AccessibleNode> tree;
        PollFor(kAppear, [&] {
            tree = bus_.Tree(session_.Program().Pid());
            return tree && ready(*tree);
        });
        return tree;
    }

    // A program the session's display runs to its end: its wait status, and its output in `output`.
    std::string RunOnDisplay(std::vector<std::string> command, std::string& output) {
        const fs::path log = session_.Scratch() / "command.log";
        const auto status = RunToEnd({.command = std::move(command),
                                      .folder = {},
                                      .environment = {{"DISPLAY", session_.DisplayName()}},
                                      .output = log,
                                      .inheritedFd = -1},
                                     10s);
        // Read only after the command has ended or its 10 s are over, so that its output is as
        // complete as it will get.
        output = FileText(log);
        return status ? DescribeWaitStatus(*status) : "still running after 10 s";
    }

    ViewerSession session_;
    AccessibilityBus bus_;
};

// An alert without its label doesn't count yet, so polling goes on until there is a text to
// compare. Once this holds, both Find calls for them can be dereferenced.
bool HasAlertWithLabel(const AccessibleNode& tree) {
    const AccessibleNode* alert = tree.Find("alert");
    return alert != nullptr && alert->Find("label") != nullptr;
}

TEST_F(ScreenReader, ErrorBoxIsAnAlertTellingItsExactText) {
    using bmpwriter::BmpLayout;
    // Encodes a small 4 x 2 picture in one colour after `change` has spoiled one thing about it,
    // so that each case fails for a single reason.
    const auto file = [](const std::function<void(BmpLayout&)>& change) {
        BmpLayout layout{.width = 4, .height = 2, .bitsPerPixel = 24};
        change(layout);
        return bmpwriter::Encode(layout, [](std::int32_t, std::span<std::uint32_t> values) {
            for (std::uint32_t& value : values) value = 0x336699;
        });
    };
    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> picture;  // nothing: no panorama.bmp
        std::string text;
    };
    // The signature is stored low byte first, so 0x4947 becomes 0x47 0x49, "GI" in place of "BM".
    // The cut at 14 + 20 = 34 bytes leaves the 14-byte file header and 20 bytes of the next one.
    // The large picture claims 2147483647 x 1048576 pixels, at 3 bytes each some 6.8 million
    // gigabytes; code 12 is Linux's ENOMEM.
    const Case cases[] = {
        {"a missing file", std::nullopt, "Cannot open file panorama.bmp."},
        {"a file that is not a BMP", file([](BmpLayout& l) { l.fields.signature = 0x4947; }),  // "GI"
         "Bitmap image is not valid."},
        {"a file cut inside its header", file([](BmpLayout& l) { l.truncated = 14 + 20; }), "Stream read error."},
        {"a picture too large for memory",
         file([](BmpLayout& l) { l.fields.width = INT32_MAX, l.fields.height = 1 << 20; }),
         "System Error.  Code: 12.\nCannot allocate memory."},
    };
    const fs::path picture = session_.StartFolder() / "panorama.bmp";
    for (const Case& c : cases) {
        // Clears away the picture of the case before; removing a file that isn't there is no
        // error.
        fs::remove(picture);
        if (c.picture) bmpwriter::WriteBytes(picture.string(), *c.picture);
        Start();
        const std::optional<AccessibleNode> tree = TreeOnce(HasAlertWithLabel);
        // Tested again because TreeOnce also returns after a timeout; the lines below dereference
        // the alert and its label.
        ASSERT_TRUE(tree && HasAlertWithLabel(*tree)) << c.what << ": no alert with a label; the program's tree:\n"
                                                      << Describe(tree) << "program output:\n"
                                                      << session_.ProgramOutput();
        const AccessibleNode& alert = *tree->Find("alert");
        EXPECT_EQ(alert.name, "Panorama") << c.what;
        EXPECT_EQ(alert.Find("label")->name, c.text) << c.what;
        const AccessibleNode* button = alert.Find("push button");
        EXPECT_EQ(button != nullptr ? button->name : "(no button)", "OK") << c.what << ":\n" << Describe(tree);
    }
}

TEST_F(ScreenReader, WindowIsAFrameNamedForItsCaptionWithItsButtonsInTabOrderAndTheFirstFocused) {
    fs::copy_file(COLUMNS_PICTURE, session_.StartFolder() / "panorama.bmp");
    Start();
    const char* const captions[] = {"Лева!", "Стоп", "Права!"};
    // The caption of the focused button, or nothing.
    const auto focused = [](const AccessibleNode& tree) -> std::string {
        const AccessibleNode* frame = tree.Find("frame");
        if (frame == nullptr) return "";
        for (const AccessibleNode* button : ChildrenWithRole(*frame, "push button")) {
            if (button->states.contains("focused")) return button->name;
        }
        return "";
    };
    // Waits for the focus and not just for the frame, as a tree read early may show the window
    // before one of its buttons has the focus.
    std::optional<AccessibleNode> tree = TreeOnce([&](const AccessibleNode& t) { return !focused(t).empty(); });
    ASSERT_TRUE(tree && tree->Find("frame")) << "no frame; the program's tree:\n"
                                             << Describe(tree) << "program output:\n"
                                             << session_.ProgramOutput();
    const AccessibleNode& frame = *tree->Find("frame");
    EXPECT_EQ(frame.name, "Form1");
    const auto buttons = ChildrenWithRole(frame, "push button");
    ASSERT_EQ(buttons.size(), 3u) << Describe(tree);
    for (std::size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->name, captions[i]);
    EXPECT_EQ(focused(*tree), captions[0]) << "the window opens with the focus on its first button";

    // Tab goes round the buttons in that order.
    for (const char* next : {captions[1], captions[2], captions[0]}) {
        // The third Tab wraps from the last button to the first, which also leaves the focus on
        // "Лева!" for the Space below.
        session_.Screen().PressKey("Tab");
        // A Tab takes effect some time after it is sent, so the tree is read until the focus has
        // moved or the time is up; the comparison then shows where it ended.
        tree = TreeOnce([&](const AccessibleNode& t) { return focused(t) == next; });
        EXPECT_EQ(tree ? focused(*tree) : "", next) << "after Tab";
    }

    // Space presses the focused "Лева!": the picture moves to the left.
    const auto window = session_.WaitForWindow("Form1", kAppear);
    ASSERT_TRUE(window);
    // The picture's colours encode their column, so the client area's top left pixel tells how far
    // the picture has moved. A colour that doesn't decode gives nothing, which is different from
    // column 0 and keeps the first poll going.
    const auto firstColumn = [&]() -> std::optional<int> {
        const ScreenArea client = session_.Screen().ClientArea(*window);
        const auto cell = ColumnCode::Decode(session_.Screen().Grab({client.x, client.y, 1, 1}).At(0, 0));
        return cell ? std::optional<int>(cell->column) : std::nullopt;
    };
    // Column 0 before the key shows that the picture was at rest at its start, so that a later
    // column above 0 is the work of Space.
    ASSERT_EQ(PollFor(kAppear, firstColumn), 0);
    session_.Screen().PressKey("space");
    // value_or(0) counts an unreadable pixel as not moved, so only a decoded column above 0
    // passes.
    EXPECT_TRUE(PollFor(5s, [&] { return firstColumn().value_or(0) > 0; })) << "Space did not press \"Лева!\"";
}

TEST_F(ScreenReader, CopyKeyPutsTheErrorBoxsWholeTextOnTheClipboard) {
    Start();  // no panorama.bmp
    const auto box = session_.WaitForWindow("Panorama", kAppear);
    ASSERT_TRUE(box) << "no box; program output:\n" << session_.ProgramOutput();

    // Compared as a whole, so the title, the message, the button's caption and the rules between
    // them must all match, down to the last line's end.
    const std::string wholeBox =
        "---------------------------\n"
        "Panorama\n"
        "---------------------------\n"
        "Cannot open file panorama.bmp.\n"
        "---------------------------\n"
        "OK\n"
        "---------------------------\n";
    std::string clipboard;
    // Each round activates the box and sends the key again, since a key that comes before the box
    // has the focus is lost. The box must stay open throughout: on X the clipboard's text is
    // handed out by the program that owns it.
    const bool copied = PollFor(kAppear, [&] {
        session_.Screen().Activate(*box);
        std::string ignored;
        RunOnDisplay({"xdotool", "key", "--clearmodifiers", "ctrl+c"}, ignored);
        RunOnDisplay({"xclip", "-o", "-selection", "clipboard"}, clipboard);
        return clipboard == wholeBox;
    });
    EXPECT_TRUE(copied) << "the clipboard holds:\n" << clipboard;
}

}  // namespace
