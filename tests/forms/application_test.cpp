// The application's error handling: what the error box shows, and that an
// exception thrown where the toolkit called in is shown and the program goes on.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <thread>

#include "FormsTesting.h"
#include "forms/Application.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Timer.h"
#include "forms/detail/DefaultTitle.h"
#include "forms/detail/FormWindow.h"

namespace {

// Raises exceptions through the global Application object and compares the boxes that result with
// the expected text, title, focus and clipboard contents. An ErrorBoxWatcher has to exist before
// anything is thrown, because it looks at the box while the call that opened it is still waiting;
// the test reads ShownBoxes() afterwards. A watcher given a callback polls it: false leaves the
// box open, true lets it be dismissed. Forms belong to Application, so those NewForm makes last
// until TearDown destroys its components. A few tests need no box: they check the default title,
// timer creation and button captions.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
    void TearDown() override { Application->DestroyComponents(); }

    // The form, shown, with a button and a timer that are not yet bound.
    TForm& NewForm() {
        TForm& form = Application->CreateOwned<TForm>();
        form.SetCaption("Errors");
        // Made first, so tests can fetch it as Components(0).
        TButton& button = form.CreateOwned<TButton>();
        button.SetCaption("Throw");
        button.SetBounds(0, 0, 75, 25);
        ShowAndWait(form);
        return form;
    }

    // Runs `raise` and hands whatever it throws to HandleException. The exception is not an
    // argument, so the call has to stay inside the catch block, where it is still the current
    // exception. Catching everything lets a thrown int through as well as exception classes.
    template <class Throw>
    static QString TextShownFor(Throw raise) {
        ErrorBoxWatcher watcher;
        try {
            raise();
        } catch (...) {
            Application->HandleException(nullptr);
        }
        // The placeholder makes a missing box show up as a text mismatch, and keeps front() from
        // being called on an empty list.
        return watcher.ShownBoxes().empty() ? QString("(no box)") : watcher.ShownBoxes().front().text;
    }
};

TEST_F(ApplicationTest, MessageGetsAFullStopWhenItEndsAfterOneInCharacterOrder) {
    struct Case {
        std::string message;
        QString shown;
    };
    // The last character is compared with the full stop, code 46. Letters, digits and the slash
    // (47) come after it and get a full stop added; the space (32), '!' (33) and the comma (44)
    // come before it and do not. The Cyrillic message ends in a byte above 127, which must not
    // count as negative in that comparison. An empty message has no last character and stays
    // empty.
    const Case cases[] = {
        {"Cannot open file panorama.bmp", "Cannot open file panorama.bmp."},
        {"Code 42", "Code 42."},
        {"Already a sentence.", "Already a sentence."},
        {"Stop!", "Stop!"},
        {"Trailing space ", "Trailing space "},
        {"Ends in a comma,", "Ends in a comma,"},
        {"Ends in a slash/", "Ends in a slash/."},
        {"Ошибка", "Ошибка."},
        {"", ""},
    };
    for (const Case& c : cases) {
        ErrorBoxWatcher watcher;
        Application->ShowException(Exception(c.message));
        // Fatal on a mismatch, since the next lines call front().
        ASSERT_EQ(watcher.ShownBoxes().size(), 1u) << c.message;
        EXPECT_EQ(watcher.ShownBoxes().front().text, c.shown) << c.message;
        EXPECT_EQ(watcher.ShownBoxes().front().title, QString::fromStdString(Application->Title()));
    }
}

TEST_F(ApplicationTest, DefaultTitleIsTheProgramFileNameToItsFirstDotCapitalised) {
    // Depends on the test program's file name: renaming the program changes this title and the one
    // inside the expected clipboard texts below.
    EXPECT_EQ(Application->Title(), "Application_test");  // this program's own
    struct Case {
        std::string_view file;
        std::string title;
    };
    // "PanoRAMA.Viewer.bin" is cut at its first dot to "PanoRAMA", then gets a capital first
    // letter and small ones after it. A name that begins with a dot has nothing before the cut, so
    // its title is empty.
    const Case cases[] = {
        {"application_test", "Application_test"},
        {"PanoRAMA.Viewer.bin", "Panorama"},
        {"VIEWER", "Viewer"},
        {"x.y", "X"},
        {".hidden", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DefaultTitle(c.file), c.title) << c.file;
}

TEST_F(ApplicationTest, OtherExceptionsAreShownWithAPlainMessage) {
    EXPECT_EQ(TextShownFor([] { throw EOutOfResources("Not enough timers available"); }),
              "Not enough timers available.");
    // The text is fixed, because what() of bad_alloc differs between standard libraries.
    EXPECT_EQ(TextShownFor([] { throw std::bad_alloc(); }), "Out of memory.");
    EXPECT_EQ(TextShownFor([] { throw std::runtime_error("Disk on fire"); }), "Disk on fire.");
    // An int carries no message, so a general one takes its place.
    EXPECT_EQ(TextShownFor([] { throw 42; }), "Unknown error.");
}

// The copy key in the box, pressed where the focus is once `prepare` has
// run on the box's message label: what the clipboard holds then.
std::string CopiedFromBox(const std::string& message, const std::function<void(QLabel&)>& prepare) {
    // A known text goes in first, so that a copy key that does nothing cannot pass on what an
    // earlier case left behind.
    QGuiApplication::clipboard()->setText(QStringLiteral("(nothing copied)"));
    int polls = 0;
    ErrorBoxWatcher watcher([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Keys go to the active window's focus: on a loaded machine the box may be
        // shown a moment before it is active (waited for up to about 2 s).
        if (QApplication::activeWindow() != box && ++polls < 400) return false;
        // QMessageBox gives its text label this object name. If the label is not found, the box
        // closes with no key pressed and the placeholder on the clipboard fails the comparison.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label == nullptr) return true;
        prepare(*label);
        QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : box;
        QTest::keySequence(focus, QKeySequence::Copy);
        return true;
    });
    // Returns once the callback has let the box go, so the clipboard is read after the key press.
    Application->ShowException(Exception(message));
    return QGuiApplication::clipboard()->text().toStdString();
}

TEST_F(ApplicationTest, CopyKeyPutsTheWholeBoxOnTheClipboardUnlessPartOfTheMessageIsSelected) {
    const std::string wholeBox =
        "---------------------------\n"
        "Application_test\n"
        "---------------------------\n"
        "Cannot open file panorama.bmp.\n"
        "---------------------------\n"
        "OK\n"
        "---------------------------\n";
    struct Case {
        const char* where;
        std::function<void(QLabel&)> prepare;
        std::string copied;
    };
    const Case cases[] = {
        {"focus on the OK button", [](QLabel&) {}, wholeBox},
        {"focus on the message, nothing selected", [](QLabel& label) { label.setFocus(); }, wholeBox},
        {"the message's first word selected",
         [](QLabel& label) {
             // The label needs the focus, because the copy key is sent to the focus widget.
             label.setFocus();
             // Start 0, length 6: exactly "Cannot", without the space.
             label.setSelection(0, 6);
         },
         "Cannot"},
        {"the whole message selected with the keyboard",
         [](QLabel& label) {
             label.setFocus();
             QTest::keyClick(&label, Qt::Key_Home);
             QTest::keyClick(&label, Qt::Key_End, Qt::ShiftModifier);
         },
         "Cannot open file panorama.bmp."},
        // As a keyboard user reaches the message: the keys go wherever the focus is.
        {"the message reached by Tab from OK, then selected with the keyboard",
         [](QLabel&) {
             // The focus widget is asked for again before each key, because Tab moves it: a
             // pointer kept from before would send Home and End to the OK button.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ShiftModifier);
         },
         "Cannot open file panorama.bmp."},
        {"the message reached by Shift+Tab from OK, its first word and the space after it selected",
         [](QLabel&) {
             // Qt delivers Shift+Tab as a key of its own, Key_Backtab.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
             // Moving by a word stops at the start of the next one, so the selection takes in the
             // space: "Cannot ", seven characters.
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
         },
         "Cannot "},
        {"the message reached by Tab, all of it selected by Ctrl+A",
         [](QLabel&) {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
             QTest::keySequence(QApplication::focusWidget(), QKeySequence::SelectAll);
         },
         "Cannot open file panorama.bmp."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopiedFromBox("Cannot open file panorama.bmp", c.prepare), c.copied) << c.where;
    }
}

// Space, pressed at once, takes OK: the message that Tab reaches does not take the focus first.
TEST_F(ApplicationTest, BoxOpensWithTheFocusOnOk) {
    int polls = 0;
    QString focused = QStringLiteral("(the box never became active)");
    ErrorBoxWatcher watcher([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (QApplication::activeWindow() != box && ++polls < 400) return false;
        const QWidget* focus = QApplication::focusWidget();
        // Any other widget is reported by its class name, so a failure tells what took the focus.
        focused = focus == nullptr                        ? QStringLiteral("(nothing)")
                  : focus == box->button(QMessageBox::Ok) ? QStringLiteral("OK")
                                                          : QString::fromUtf8(focus->metaObject()->className());
        return true;
    });
    Application->ShowException(Exception("Cannot open file panorama.bmp"));
    EXPECT_EQ(focused, QStringLiteral("OK"));
}

TEST_F(ApplicationTest, CopiedBoxKeepsMarkupAndLineBreaksAsWritten) {
    // The tags, the double space and the line break must come through untouched; only the full
    // stop after "memory" is added.
    EXPECT_EQ(CopiedFromBox("System Error.  Code: 12.\n<b>Cannot</b> allocate memory", [](QLabel&) {}),
              "---------------------------\n"
              "Application_test\n"
              "---------------------------\n"
              "System Error.  Code: 12.\n<b>Cannot</b> allocate memory.\n"
              "---------------------------\n"
              "OK\n"
              "---------------------------\n");
}

TEST_F(ApplicationTest, ExceptionsFromClicksPaintsAndTicksAreShownAndTheProgramGoesOn) {
    TForm& form = NewForm();
    auto& button = dynamic_cast<TButton&>(form.Components(0));
    int clicks = 0;
    button.OnClick = [&](TObject*) {
        // Only the first click throws; the second shows that the handler is still called
        // afterwards.
        if (++clicks == 1) throw EInvalidGraphic("Bitmap image is not valid");
    };
    bool paintThrows = true;
    form.OnPaint = [&](TObject*) {
        if (paintThrows) {
            // Cleared before the throw, so later paints of the form do not raise a further box.
            paintThrows = false;
            throw EReadError("Stream read error");
        }
    };

    ErrorBoxWatcher watcher;
    // The repaint comes before the clicks, so its error is expected as the first box.
    form.Repaint();
    ClickButton(form, "Throw");
    ClickButton(form, "Throw");
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(watcher.ShownBoxes().size(), 2u);
    EXPECT_EQ(watcher.ShownBoxes()[0].text, "Stream read error.");
    EXPECT_EQ(watcher.ShownBoxes()[1].text, "Bitmap image is not valid.");
}

TEST_F(ApplicationTest, TicksGoOnWhileTheErrorBoxIsOpen) {
    TForm& form = NewForm();
    TTimer& timer = form.CreateOwned<TTimer>();
    int ticks = 0;
    int ticksWhenShown = -1;
    ErrorBoxWatcher watcher([&] {
        // The first poll notes the tick count, and the box is held until three more ticks have
        // come. Shown at tick 1, it may close at tick 4; if ticks stopped behind the box, it would
        // stay open.
        if (ticksWhenShown < 0) ticksWhenShown = ticks;
        return ticks >= ticksWhenShown + 3;
    });
    timer.SetInterval(10);
    timer.SetOnTimer([&](TObject*) {
        if (++ticks == 1) throw EOutOfResources("Not enough timers available");
    });
    // Before a box appears ticksWhenShown + 3 is only 2, so the tick count alone would end the
    // wait too early.
    ASSERT_TRUE(WaitUntil([&] { return !watcher.ShownBoxes().empty() && ticks >= ticksWhenShown + 3; }));
    EXPECT_EQ(watcher.ShownBoxes().size(), 1u);
    EXPECT_GE(ticksWhenShown, 1);
}

// A tick that fails every time shows its error again once the box is
// dismissed, but never opens a second box over the first.
TEST_F(ApplicationTest, TickThatKeepsFailingShowsOneBoxAtATime) {
    TForm& form = NewForm();
    TTimer& timer = form.CreateOwned<TTimer>();
    int ticks = 0;
    int ticksWhenShown = -1;
    int mostBoxesOpen = 0;
    ErrorBoxWatcher watcher([&] {
        int open = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            open += window->isVisible() && qobject_cast<QMessageBox*>(window);
        // Keeps the highest count seen at any poll, so boxes stacked only for a while still fail
        // the test.
        mostBoxesOpen = std::max(mostBoxesOpen, open);
        if (open > 1) timer.SetEnabled(false);  // stacked: the test ends
        if (!timer.Enabled()) return true;
        if (ticksWhenShown < 0) ticksWhenShown = ticks;
        if (ticks < ticksWhenShown + 5) return false;
        ticksWhenShown = -1;  // pressed: the next box waits five ticks of its own
        return true;
    });
    timer.SetInterval(10);
    timer.SetOnTimer([&](TObject*) {
        ++ticks;
        throw EReadError("Stream read error");
    });
    // A disabled timer ends the wait too, as the callback switches it off when it finds stacked
    // boxes.
    ASSERT_TRUE(WaitUntil([&] { return watcher.ShownBoxes().size() >= 3 || !timer.Enabled(); }));
    timer.SetEnabled(false);
    EXPECT_EQ(mostBoxesOpen, 1);
    // Three boxes, each held open for five ticks.
    EXPECT_GE(ticks, 15);
}

TEST_F(ApplicationTest, TimerWithoutASystemTimerThrowsNotEnoughTimers) {
    // A thread without an event loop has no timers to give.
    std::string message;
    std::thread worker([&] {
        TTimer timer(nullptr);
        try {
            // Binding the handler is what asks for the system timer, so the error is expected here
            // and not from the constructor. It has to be caught on this thread, since an exception
            // leaving a thread's function ends the program.
            timer.SetOnTimer([](TObject*) {});
        } catch (const EOutOfResources& error) {
            message = error.Message();
        }
    });
    // Joined before `message` is read, as the worker writes it without a lock.
    worker.join();
    EXPECT_EQ(message, "Not enough timers available");
}

TEST_F(ApplicationTest, ButtonCaptionsCarryNoAccelerators) {
    TForm& form = NewForm();
    auto& button = dynamic_cast<TButton&>(form.Components(0));
    button.SetCaption("Fish & &Chips");
    // In a QPushButton's text a single ampersand marks an accelerator and a double one shows as
    // itself, so each is doubled on the way to the widget. Caption() still gives the text as it
    // was set.
    EXPECT_EQ(form.Window().findChild<QPushButton*>()->text(), "Fish && &&Chips");
    EXPECT_EQ(button.Caption(), "Fish & &Chips");
}

}  // namespace
