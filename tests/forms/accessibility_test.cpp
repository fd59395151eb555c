// What a screen reader is told of the viewer's window and of the error box,
// read through the toolkit's accessibility interfaces.
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <gtest/gtest.h>

#include "FormsTesting.h"
#include "Unit1.h"
#include "forms/Application.h"
#include "forms/detail/FormWindow.h"

namespace {

// Holds copies of role and name, so the values can still be checked after the widget they came
// from is gone.
struct Node {
    QAccessible::Role role;
    std::string name;
};

// Null children are skipped, so the result can be shorter than childCount(). Order follows the
// accessibility tree.
std::vector<Node> Children(QAccessibleInterface& parent) {
    std::vector<Node> children;
    for (int i = 0; i < parent.childCount(); ++i) {
        QAccessibleInterface* child = parent.child(i);
        if (child != nullptr) children.push_back({child->role(), child->text(QAccessible::Name).toStdString()});
    }
    return children;
}

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
    // Form1 and Panorama are globals that outlive a test, so both are emptied here and the next
    // test starts without them.
    void TearDown() override {
        Application->DestroyComponents();
        Form1 = nullptr;
        Panorama.reset();
    }
};

TEST_F(AccessibilityTest, MainWindowIsAWindowNamedByItsCaptionWithItsButtonsInTheirRow) {
    const PictureFolder folder(CodedPicture(300, 100));
    Application->CreateForm(Form1);
    ShowAndWait(*Form1);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&Form1->Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Form1");

    const std::vector<Node> buttons = Children(*window);
    // An assertion rather than an expectation: the loop below indexes captions, which has exactly
    // three entries, by button position.
    ASSERT_EQ(buttons.size(), 3u);
    const char* const captions[] = {"Лева!", "Стоп", "Права!"};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].role, QAccessible::Button) << i;
        EXPECT_EQ(buttons[i].name, captions[i]) << i;
    }
}

TEST_F(AccessibilityTest, ErrorBoxIsAnAlertWithItsMessageAsWritten) {
    std::vector<Node> shown;
    QAccessible::Role role = QAccessible::NoRole;
    // Runs from the watcher's timer while the box is the active modal widget, the only time its
    // interface can be queried. Returning true has OK pressed in the same poll. If no box
    // appeared, role would stay NoRole and shown would stay empty, so both expectations would
    // fail.
    ErrorBoxWatcher watcher([&] {
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(QApplication::activeModalWidget());
        role = box->role();
        shown = Children(*box);
        return true;
    });
    Application->ShowException(Exception("System Error.  Code: 12.\n<b>Cannot</b> allocate memory"));
    EXPECT_EQ(role, QAccessible::AlertMessage);
    // The box has other children, such as its button, so one match is enough. The expected text
    // keeps the line break, the double space and the literal tags, and ends in a full stop that
    // the exception's own message lacks.
    const bool hasMessage = std::ranges::any_of(shown, [](const Node& node) {
        return node.role == QAccessible::StaticText &&
               node.name == "System Error.  Code: 12.\n<b>Cannot</b> allocate memory.";
    });
    EXPECT_TRUE(hasMessage);
}

}  // namespace
