// The error box as the user sees it: its message as written, and its text and
// size at the window's scale, whatever the desktop's.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "FormsTesting.h"
#include "forms/Application.h"
#include "support/ChildProcess.h"
#include "support/ScratchFolder.h"

namespace {

// What the box's message label shows: its text format, and the document it
// lays out, line by line, with whether any of it is drawn other than plainly.
struct Shown {
    Qt::TextFormat format = Qt::AutoText;
    QString text = QStringLiteral("(no document laid out)");
    bool formatted = false;  // bold, italic, underlined or a link anywhere
};

Shown ShownByTheLabel(const QMessageBox& box) {
    Shown shown;
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr) return shown;
    shown.format = label->textFormat();
    const auto* document = label->findChild<QTextDocument*>();
    if (document == nullptr) return shown;
    shown.text = document->toPlainText();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            shown.formatted |= format.fontWeight() > QFont::Normal || format.fontItalic() || format.fontUnderline() ||
                               format.isAnchor();
        }
    }
    return shown;
}

class ErrorBoxTest : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
};

TEST_F(ErrorBoxTest, MessageShowsAsWrittenWithItsMarkupEntitiesAndLineBreaks) {
    const char* const messages[] = {
        "<b>not bold</b>",
        "Fish &amp; chips &lt;3",
        "<i>first</i>  line\nsecond line",
        "Cannot open file panorama.bmp",
    };
    for (const char* message : messages) {
        Shown shown;
        ErrorBoxWatcher watcher([&] {
            shown = ShownByTheLabel(*qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            return true;
        });
        Application->ShowException(Exception(message));
        ASSERT_EQ(watcher.ShownBoxes().size(), 1u) << message;
        EXPECT_EQ(shown.format, Qt::PlainText) << message << " (plain text 0, rich text 1, either 2)";
        EXPECT_EQ(shown.text, QString::fromUtf8(message) + '.') << message;
        EXPECT_FALSE(shown.formatted) << message;
    }
}

// The viewer's box and captions in device pixels, as the probe prints them.
struct Drawn {
    double ratio = 0, caption = 0, boxWidth = 0, boxHeight = 0, text = 0;
    double plain = 0;  // a message box of the toolkit's own: its message's size
};

// The probe run where the offscreen screen has `dpi` dots per inch and the
// toolkit scales by `factor` on top.
Drawn DrawnAt(int dpi, const char* factor) {
    const ScratchFolder scratch;
    const std::filesystem::path screens = scratch.Path() / "screens.json";
    std::ofstream(screens) << R"({"screens": [{"name": "Screen", "x": 0, "y": 0, "width": 3840, "height": 2160, )"
                           << R"("logicalDpi": )" << dpi << "}]}";
    ChildProcess probe(Launch{
        .command = {ERROR_BOX_PROBE},
        .environment = {{"QT_QPA_PLATFORM", "offscreen:configfile=" + screens.string()}, {"QT_SCALE_FACTOR", factor}},
        .captureOutput = true});
    const std::string output = probe.ReadOutput();
    const std::optional<int> status = probe.WaitForExit(std::chrono::seconds(30));
    Drawn drawn;
    if (!status || *status != 0 ||
        std::sscanf(output.c_str(), "ratio %lf caption %lf box %lfx%lf text %lf plain %lf", &drawn.ratio,
                    &drawn.caption, &drawn.boxWidth, &drawn.boxHeight, &drawn.text, &drawn.plain) != 6)
        ADD_FAILURE() << "the probe at " << dpi << " dpi and scale factor " << factor << " ended with "
                      << (status ? DescribeWaitStatus(*status) : "no exit") << " and printed: " << output;
    return drawn;
}

// The desktop's scale set as users set it: its DPI (Xft.dpi on X11), which
// the toolkit rounds to a whole device pixel ratio, or a fraction asked for
// outright. At 100 % the box's message is as large as in a message box of
// the toolkit's own; whatever the ratio, the box's text and size are their
// 100 % ones scaled as the window's captions are, within a device pixel.
TEST(ErrorBoxScale, TextAndSizeScaleAsTheWindowsCaptionsAtEveryDesktopScale) {
    struct Setting {
        const char* name;
        int dpi;
        const char* factor;
    };
    const Setting settings[] = {
        {"125 %", 120, "1"},
        {"150 %", 144, "1"},
        {"175 %", 168, "1"},
        {"200 %", 192, "1"},
        {"250 %", 240, "1"},
        {"scale factor 1.25", 96, "1.25"},
        {"scale factor 1.5", 96, "1.5"},
    };
    const Drawn normal = DrawnAt(96, "1");
    std::printf("100 %%: ratio %g, captions %g px, box %g x %g, text %g px, the toolkit's own box's text %g px\n",
                normal.ratio, normal.caption, normal.boxWidth, normal.boxHeight, normal.text, normal.plain);
    ASSERT_GT(normal.caption, 0);
    EXPECT_EQ(normal.text, normal.plain) << "at 100 %, the message beside the toolkit's own message box's";
    for (const Setting& setting : settings) {
        const Drawn drawn = DrawnAt(setting.dpi, setting.factor);
        std::printf("%s: ratio %g, captions %g px, box %g x %g, text %g px\n", setting.name, drawn.ratio, drawn.caption,
                    drawn.boxWidth, drawn.boxHeight, drawn.text);
        const double scale = drawn.caption / normal.caption;
        EXPECT_NEAR(scale, drawn.ratio, 0.1) << setting.name << ": the captions follow the window's ratio";
        EXPECT_NEAR(drawn.text, normal.text * scale, 1) << setting.name;
        EXPECT_NEAR(drawn.boxWidth, normal.boxWidth * scale, 1) << setting.name;
        EXPECT_NEAR(drawn.boxHeight, normal.boxHeight * scale, 1) << setting.name;
    }
}

}  // namespace
