// The viewer's window in-process on Qt's offscreen platform: what it shows,
// read back from the screen, and how it answers clicks, ticks and errors.
#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "FormsTesting.h"
#include "Unit1.h"
#include "forms/Application.h"
#include "forms/detail/FormWindow.h"
#include "support/ColumnCode.h"

namespace {

constexpr std::int32_t PictureWidth = 1000;
constexpr std::int32_t PictureHeight = 300;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        PanOffset = 0;
        PanStep = 0;
        Application->Initialize();
    }

    void TearDown() override {
        Application->DestroyComponents();
        Form1 = nullptr;
        Panorama.reset();
    }

    // Creates the window in a folder holding `picture`, as the program does.
    void CreateWindow(std::span<const std::uint8_t> picture) {
        PictureFolder folder(picture);
        Application->CreateForm(Form1);
    }

    // Every client pixel above the buttons shows picture column x + offset,
    // or the form's colour where that column is outside the picture.
    static QMargins FrameOf(TForm& form) { return form.Window().windowHandle()->frameMargins(); }

    static void ExpectStripAt(std::int32_t offset, std::int32_t pictureWidth = PictureWidth) {
        const QImage screen = OnScreen(*Form1);
        ASSERT_EQ(screen.width(), Form1->ClientWidth());
        const Pixel background = ColourToPixel(Form1->Color()) & 0xFFFFFF;
        for (std::int32_t y = 0; y < std::min(200, screen.height()); y += 7) {
            for (std::int32_t x = 0; x < screen.width(); ++x) {
                const std::int64_t column = std::int64_t{x} + offset;
                const bool inside = column >= 0 && column < pictureWidth && y < PictureHeight;
                const Pixel expected = inside ? ColumnCode::Encode(static_cast<std::int32_t>(column), y) : background;
                ASSERT_EQ(screen.pixel(x, y) & 0xFFFFFF, expected) << "at " << x << "," << y << " offset " << offset;
            }
        }
    }

    const std::vector<std::uint8_t> picture_ = CodedPicture(PictureWidth, PictureHeight);
};

TEST_F(MainWindowTest, OpensCentredWithItsCaptionButtonsAndStoppedTimer) {
    CreateWindow(picture_);
    ShowAndWait(*Form1);

    EXPECT_EQ(Form1->Caption(), "Form1");
    EXPECT_EQ(Form1->Window().windowTitle(), "Form1");
    const Qt::WindowFlags flags = Form1->Window().windowFlags();
    EXPECT_TRUE(flags.testFlags(Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint));
    EXPECT_EQ(Form1->WindowState(), TWindowState::wsNormal);
    const QIcon icon = Form1->Window().windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes{{32, 32}, {16, 16}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    EXPECT_EQ(icon.availableSizes(), sizes);
    EXPECT_EQ(Form1->Width(), 246);
    EXPECT_EQ(Form1->Height(), 261);
    // The client area is what the frame the platform reports leaves.
    const QMargins frame = FrameOf(*Form1);
    EXPECT_EQ(Form1->ClientWidth(), 246 - frame.left() - frame.right());
    EXPECT_EQ(Form1->ClientHeight(), 261 - frame.top() - frame.bottom());

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(Form1->Left(), screen.x() + (screen.width() - 246) / 2);
    EXPECT_EQ(Form1->Top(), screen.y() + (screen.height() - 261) / 2);

    struct Expected {
        TButton* button;
        const char* caption;
        std::int32_t left;
        std::int32_t tabOrder;
    };
    for (const Expected& e : {Expected{Form1->Button1, "Лева!", 0, 0}, Expected{Form1->Button2, "Стоп", 80, 1},
                              Expected{Form1->Button3, "Права!", 160, 2}}) {
        ASSERT_NE(e.button, nullptr);
        EXPECT_EQ(e.button->Caption(), e.caption);
        EXPECT_EQ(ButtonCaptioned(*Form1, QString::fromUtf8(e.caption)).geometry(), QRect(e.left, 200, 75, 25));
        EXPECT_EQ(e.button->TabOrder(), e.tabOrder);
    }
    // The captions in the description's font, whose height of -11 is that of the characters in pixels.
    for (const QPushButton* button : Form1->Window().findChildren<QPushButton*>())
        EXPECT_EQ(QFontInfo(button->font()).pixelSize(), 11) << button->text().toStdString();
    EXPECT_EQ(Form1->Button1->Owner(), Form1);
    EXPECT_EQ(Form1->Owner(), Application);
    EXPECT_EQ(Application->MainForm(), Form1);

    ASSERT_NE(Form1->Timer1, nullptr);
    EXPECT_EQ(Form1->Timer1->Interval(), 50u);
    EXPECT_FALSE(Form1->Timer1->Enabled());
}

// The client area that the window's outer size of 246 x 261 leaves inside
// the frames that desktops draw, beside the buttons' row, which ends at 235 x 225.
TEST(FrameFitTest, AFrameTakesItsRoomFromTheClientAreaButHidesNoButton) {
    const QSize outer(246, 261);
    const QSize buttons(235, 225);
    struct Case {
        const char* frame;
        QMargins margins;
        QSize client;
    };
    for (const Case& c : {
             Case{"none (the compositor's own, as KWin's on Wayland)", QMargins(), QSize(246, 261)},
             Case{"openbox's", QMargins(1, 24, 1, 1), QSize(244, 236)},
             Case{"the toolkit's own on Wayland", QMargins(3, 30, 3, 3), QSize(240, 228)},
             Case{"GNOME's on X11, a title bar only", QMargins(0, 37, 0, 0), QSize(246, 225)},
             Case{"the toolkit's GNOME frame, its invisible shadow included", QMargins(11, 49, 11, 11),
                  QSize(235, 225)},
             Case{"one larger than the window", QMargins(200, 300, 200, 300), QSize(235, 225)},
         }) {
        EXPECT_EQ(ClientSizeWithin(outer, c.margins, buttons), c.client) << c.frame;
    }
    // Controls beyond the outer size are not brought into view: the window
    // grows by no more than the frame takes.
    EXPECT_EQ(ClientSizeWithin(outer, QMargins(11, 49, 11, 11), QSize(400, 300)), outer);
    EXPECT_EQ(ClientSizeWithin(QSize(100, 80), QMargins(200, 300, 200, 300), QSize()), QSize(0, 0));
}

// The keyboard's order as the toolkit holds it: "Лева!" has the focus when
// the window opens, and Tab goes on to "Стоп", "Права!" and round again.
TEST_F(MainWindowTest, FocusStartsOnTheLeftButtonAndTabsThroughTheButtonsInTheirRow) {
    CreateWindow(picture_);
    ShowAndWait(*Form1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form1->Window()));
    for (const char* caption : {"Лева!", "Стоп", "Права!", "Лева!"}) {
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr) << "before " << caption;
        EXPECT_EQ(focused->text(), QString::fromUtf8(caption));
        QTest::keyClick(focused, Qt::Key_Tab);
    }
}

TEST_F(MainWindowTest, FirstPaintShowsThePicturesTopLeftCornerAndNothingMoves) {
    CreateWindow(picture_);
    ShowAndWait(*Form1);
    ExpectStripAt(0);
    HandleEventsFor(200);
    EXPECT_EQ(PanOffset, 0);
    ExpectStripAt(0);
}

TEST_F(MainWindowTest, EachTickMovesTheStripByOneStepAndIsOnScreenAtOnce) {
    CreateWindow(picture_);
    ShowAndWait(*Form1);

    PanStep = 5;
    for (std::int32_t tick = 1; tick <= 3; ++tick) {
        Form1->Timer1Timer(Form1->Timer1);  // repaints before it returns: no event is handled here
        ExpectStripAt(5 * tick);
    }
    PanStep = -5;
    for (int tick = 0; tick < 5; ++tick) Form1->Timer1Timer(Form1->Timer1);
    EXPECT_EQ(PanOffset, -10);
    ExpectStripAt(-10);  // left of the picture: the form's colour
}

TEST_F(MainWindowTest, ButtonsScrollLeftStopAndResume) {
    CreateWindow(picture_);
    ShowAndWait(*Form1);

    ClickButton(*Form1, "Стоп");  // before anything else: nothing changes
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(PanStep, 0);

    ClickButton(*Form1, "Лева!");
    EXPECT_TRUE(Form1->Timer1->Enabled());
    ASSERT_TRUE(WaitUntil([] { return PanOffset >= 15; }));
    ClickButton(*Form1, "Стоп");
    const std::int32_t stoppedAt = PanOffset;
    EXPECT_EQ(stoppedAt % 5, 0);
    EXPECT_FALSE(Form1->Timer1->Enabled());
    ExpectStripAt(stoppedAt);

    HandleEventsFor(200);
    EXPECT_EQ(PanOffset, stoppedAt);
    Form1->Repaint();  // later paints show the same strip
    ExpectStripAt(stoppedAt);

    ClickButton(*Form1, "Лева!");
    ASSERT_TRUE(WaitUntil([&] { return PanOffset >= stoppedAt + 10; }));
    ClickButton(*Form1, "Стоп");
    EXPECT_EQ(PanStep, 5);
    ExpectStripAt(PanOffset);
}

// A direction pressed while scrolling only replaces the step: the timer's
// period runs on. Pressed many times a period, a timer that started its
// period again on every press would never tick.
TEST_F(MainWindowTest, PressingADirectionWhileScrollingKeepsTheTimersPeriod) {
    CreateWindow(picture_);
    ShowAndWait(*Form1);
    ClickButton(*Form1, "Лева!");
    int presses = 0;
    QTimer presser;
    presser.setTimerType(Qt::PreciseTimer);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        ClickButton(*Form1, "Лева!");
        ++presses;
    });
    presser.start(2);  // some 25 presses to each 50 ms period
    const bool ticked = WaitUntil([] { return PanOffset >= 3 * 5; });
    presser.stop();
    ASSERT_TRUE(ticked) << PanOffset / 5 << " ticks in " << presses << " presses";
    EXPECT_EQ(PanStep, 5);
}

// Twenty ticks a second, as the timer keeps them. A tick is never early:
// the k-th after the start comes k periods after it or later, late by
// however long a busy machine keeps the program waiting. The shortest time
// since the start per tick is therefore the period, lengthened by a k-th of
// the lateness of the tick that shows it. A tick-to-tick interval would not
// tell: after a late tick, the timer catches up.
TEST_F(MainWindowTest, TicksTwentyTimesASecond) {
    CreateWindow(picture_);
    ShowAndWait(*Form1);
    using Clock = std::chrono::steady_clock;
    Clock::time_point start;  // no later than the timer's own start, which "Лева!" makes
    const TNotifyEvent pressed = Form1->Button1->OnClick;
    Form1->Button1->OnClick = [&](TObject* sender) {
        start = Clock::now();
        pressed(sender);
    };
    std::vector<Clock::time_point> ticks;
    const TNotifyEvent tick = Form1->Timer1->OnTimer();
    Form1->Timer1->SetOnTimer([&](TObject* sender) {
        ticks.push_back(Clock::now());
        tick(sender);
    });
    ClickButton(*Form1, "Лева!");
    ASSERT_TRUE(WaitUntil([&] { return !ticks.empty() && ticks.back() - start >= std::chrono::seconds(2); }));
    ClickButton(*Form1, "Стоп");

    double period = 1e9;  // in milliseconds
    for (std::size_t k = 1; k <= ticks.size(); ++k) {
        const std::chrono::duration<double, std::milli> sinceStart = ticks[k - 1] - start;
        period = std::min(period, sinceStart.count() / static_cast<double>(k));
    }
    EXPECT_NEAR(1000 / period, 20, 2) << "ticks a second; " << ticks.size() << " ticks";
    EXPECT_EQ(PanOffset, 5 * static_cast<std::int32_t>(ticks.size()));
}

TEST_F(MainWindowTest, ScrollRightRunsPastTheLeftEdge) {
    CreateWindow(picture_);
    ShowAndWait(*Form1);
    ClickButton(*Form1, "Права!");
    ASSERT_TRUE(WaitUntil([] { return PanOffset <= -15; }));
    ClickButton(*Form1, "Стоп");
    EXPECT_EQ(PanStep, -5);
    ExpectStripAt(PanOffset);
}

TEST_F(MainWindowTest, StripFollowsResizeAndMaximiseWhileButtonsStay) {
    CreateWindow(picture_);
    ShowAndWait(*Form1);
    PanStep = 5;
    Form1->Timer1Timer(Form1->Timer1);

    Form1->SetWidth(400);
    Form1->SetHeight(350);
    const QMargins frame = FrameOf(*Form1);
    const QSize client(400 - frame.left() - frame.right(), 350 - frame.top() - frame.bottom());
    ASSERT_TRUE(WaitUntil([&] { return OnScreen(*Form1).size() == client; }));
    EXPECT_EQ(Form1->ClientWidth(), client.width());
    EXPECT_EQ(Form1->ClientHeight(), client.height());
    ExpectStripAt(5);
    EXPECT_EQ(ButtonCaptioned(*Form1, "Права!").geometry(), QRect(160, 200, 75, 25));

    Form1->SetWindowState(TWindowState::wsMaximized);
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    const QSize maximised = available.shrunkBy(FrameOf(*Form1));
    ASSERT_TRUE(WaitUntil([&] { return OnScreen(*Form1).size() == maximised; }));
    EXPECT_EQ(Form1->WindowState(), TWindowState::wsMaximized);
    EXPECT_EQ(Form1->ClientWidth(), maximised.width());
    EXPECT_EQ(Form1->ClientHeight(), maximised.height());
    ExpectStripAt(5);
}

// A button repainting itself (hover, press) has the form paint beneath it
// alone: the other buttons and the strip stay as they were on the screen.
TEST_F(MainWindowTest, AButtonsRepaintLeavesTheRestOfTheWindowAsItWas) {
    CreateWindow(picture_);
    ShowAndWait(*Form1);
    PanStep = 5;
    Form1->Timer1Timer(Form1->Timer1);
    const QImage before = OnScreen(*Form1);

    ButtonCaptioned(*Form1, "Стоп").repaint();
    EXPECT_EQ(OnScreen(*Form1), before);
}

// Files that cannot be read: the box shows exactly its message and the
// application's title before the window opens; then the window opens with
// the empty picture and the commands still work. Until one is pressed
// nothing moves, so nothing ticks and nothing is painted, beneath the box
// or in the window.
TEST_F(MainWindowTest, UnreadablePictureIsReportedBeforeTheWindowOpens) {
    std::vector<std::uint8_t> invalid = picture_;
    invalid[0] = 'X';
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> file;
        QString message;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "Cannot open file panorama.bmp."},
        {"short", std::vector<std::uint8_t>{'B', 'M', 0, 0, 0}, "Stream read error."},
        {"not a BMP", invalid, "Bitmap image is not valid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanOffset = 0;
        PanStep = 0;
        bool tickingBeneathTheBox = true;
        {
            ErrorBoxWatcher watcher([&] {
                tickingBeneathTheBox = Form1->Timer1->Enabled();
                return true;
            });
            if (c.file) {
                CreateWindow(*c.file);
            } else {
                PictureFolder empty;
                Application->CreateForm(Form1);
            }
            ASSERT_EQ(watcher.ShownBoxes().size(), 1u);
            const ErrorBoxWatcher::Shown& box = watcher.ShownBoxes().front();
            EXPECT_EQ(box.text, c.message);
            EXPECT_EQ(box.title, QString::fromStdString(Application->Title()));
            EXPECT_EQ(box.icon, QMessageBox::Critical);
            EXPECT_EQ(box.buttonCount, 1);
            EXPECT_TRUE(box.okButton);
            EXPECT_FALSE(box.anotherWindowVisible);
            EXPECT_EQ(box.dialogOf, nullptr) << "there is no window yet for it to be a dialog of";
        }
        EXPECT_FALSE(tickingBeneathTheBox);
        ASSERT_NE(Form1, nullptr);
        ASSERT_NE(Panorama, nullptr);
        EXPECT_EQ(Panorama->Width(), 0);
        ShowAndWait(*Form1);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Form1->Window()));
        ExpectStripAt(0, 0);  // nothing but the form's colour
        int ticks = 0, paints = 0;
        Form1->Timer1->SetOnTimer([&, tick = Form1->Timer1->OnTimer()](TObject* sender) {
            ++ticks;
            tick(sender);
        });
        Form1->OnPaint = [&, paint = Form1->OnPaint](TObject* sender) {
            ++paints;
            paint(sender);
        };
        HandleEventsFor(300);
        EXPECT_EQ(ticks, 0);
        EXPECT_EQ(paints, 0);

        ClickButton(*Form1, "Лева!");
        ASSERT_TRUE(WaitUntil([] { return PanOffset >= 5; }));
        EXPECT_GT(paints, 0) << "the ticks repaint";
        ClickButton(*Form1, "Стоп");
        EXPECT_FALSE(Form1->Timer1->Enabled());
        Application->DestroyComponents();
    }
}

TEST_F(MainWindowTest, ErrorInATickOpensTheBoxAsADialogOfTheWindow) {
    CreateWindow(picture_);
    ShowAndWait(*Form1);
    Form1->Timer1->SetOnTimer([thrown = false](TObject*) mutable {
        if (!std::exchange(thrown, true)) throw EReadError("Stream read error");
    });
    ErrorBoxWatcher watcher;
    ClickButton(*Form1, "Лева!");
    ASSERT_TRUE(WaitUntil([&] { return !watcher.ShownBoxes().empty(); }));
    EXPECT_EQ(watcher.ShownBoxes().front().text, "Stream read error.");
    EXPECT_EQ(watcher.ShownBoxes().front().dialogOf, Form1->Window().windowHandle());
}

TEST_F(MainWindowTest, EmptyPictureFileOpensQuietly) {
    ErrorBoxWatcher watcher;
    CreateWindow({});
    EXPECT_TRUE(watcher.ShownBoxes().empty());
    ASSERT_NE(Panorama, nullptr);
    EXPECT_EQ(Panorama->Width(), 0);
    EXPECT_FALSE(Form1->Timer1->Enabled());
}

TEST_F(MainWindowTest, ClosingWhileScrollingEndsTheRunAtOnce) {
    CreateWindow(picture_);
    std::int32_t offsetAtClose = 0;
    QTimer::singleShot(0, [] { ClickButton(*Form1, "Лева!"); });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (PanOffset < 10) return;
        offsetAtClose = PanOffset;
        Form1->Close();
    });
    closer.start(1);
    Application->Run();

    EXPECT_GE(offsetAtClose, 10);
    EXPECT_EQ(PanOffset, offsetAtClose);  // no tick after the close
    EXPECT_EQ(Panorama, nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0u);
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// A close that OnClose refuses leaves the window open and the program
// running, still scrolling; the next close, accepted, ends the run.
TEST_F(MainWindowTest, RefusedCloseKeepsTheProgramRunningUntilAnAcceptedOne) {
    CreateWindow(picture_);
    const TCloseEvent formClose = Form1->OnClose;
    int closesAsked = 0;
    Form1->OnClose = [&](TObject* sender, TCloseAction& action) {
        if (++closesAsked == 1) {
            action = TCloseAction::caNone;
            return;
        }
        formClose(sender, action);
    };
    std::int32_t refusedAt = 0;
    bool openAfterTheRefusal = false;
    QTimer::singleShot(0, [] { ClickButton(*Form1, "Лева!"); });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (closesAsked == 0 && PanOffset >= 10) {
            refusedAt = PanOffset;
            Form1->Close();
        } else if (closesAsked == 1 && PanOffset >= refusedAt + 50) {  // ten ticks later, half a second
            openAfterTheRefusal = Form1->Window().isVisible();
            Form1->Close();
        }
    });
    closer.start(1);
    QTimer deadline;  // a run that never ends fails, rather than hangs
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { Application->Terminate(); });
    deadline.start(20000);
    Application->Run();

    EXPECT_EQ(closesAsked, 2);
    EXPECT_TRUE(openAfterTheRefusal);
    EXPECT_EQ(Panorama.get(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0u);
}

}  // namespace
