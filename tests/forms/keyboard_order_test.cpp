// The keyboard's order on a form as the user meets it: which button has the
// focus when the window opens, and where Tab takes it from there, for tab
// orders that a description sets one button at a time, against the order
// the buttons are made in, and for tab orders changed while the form is shown.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "FormsTesting.h"
#include "forms/Application.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/detail/FormReader.h"
#include "forms/detail/FormWindow.h"

namespace {

class TKeysForm : public TForm {
public:
    using TForm::TForm;
    const PublishedMembers& Published() const override {
        static const PublishedMembers members{PUBLISHED_CLASS(TKeysForm), {}, {}};
        return members;
    }
};

struct KeyboardCase {
    std::string name;
    std::vector<int> tabOrders;                      // of the buttons "0", "1", ..., made in that order
    std::vector<std::pair<int, int>> setWhileShown;  // button, its new TabOrder
    std::vector<int> focused;                        // the button focused when the window opens, then after each Tab
};

void PrintTo(const KeyboardCase& c, std::ostream* out) { *out << c.name; }

// A description of the case's buttons, each with its TabOrder, as a form designer writes one.
std::string Description(const std::vector<int>& tabOrders) {
    std::string text = "object Main: TKeysForm\n";
    for (std::size_t i = 0; i < tabOrders.size(); ++i) {
        const std::string name = std::to_string(i);
        text += "  object Button" + name + ": TButton\n    Left = " + std::to_string(10 * i) + "\n    Caption = '" +
                name + "'\n    TabOrder = " + std::to_string(tabOrders[i]) + "\n  end\n";
    }
    return text + "end\n";
}

// Twenty-four buttons in three runs of eight equal tab orders, the last
// run first: more than a sort keeps in order by chance.
KeyboardCase EqualTabOrders() {
    KeyboardCase c{"EqualTabOrdersKeepTheOrderTheButtonsAreMadeIn", {}, {}, {}};
    for (int i = 0; i < 24; ++i) c.tabOrders.push_back(2 - i / 8);
    for (int run = 2; run >= 0; --run) {
        for (int i = 0; i < 8; ++i) c.focused.push_back(8 * run + i);
    }
    c.focused.push_back(16);  // round again
    return c;
}

std::vector<KeyboardCase> KeyboardCases() {
    return {
        {"AgainstTheOrderTheButtonsAreMadeIn", {2, 1, 0}, {}, {2, 1, 0, 2}},
        EqualTabOrders(),
        // The focus stays where it is; Tab follows the new order.
        {"ChangedWhileShown", {0, 1, 2}, {{0, 2}, {2, 0}}, {0, 2, 1, 0}},
    };
}

class KeyboardOrder : public testing::TestWithParam<KeyboardCase> {
protected:
    void SetUp() override { Application->Initialize(); }
    void TearDown() override { Application->DestroyComponents(); }
};

TEST_P(KeyboardOrder, FocusStartsOnTheFirstInTabOrderAndTabFollowsTheOrder) {
    const KeyboardCase& c = GetParam();
    auto& form = Application->CreateOwned<TKeysForm>();
    ReadForm(form, Description(c.tabOrders));
    form.SetWidth(300);
    ShowAndWait(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.Window()));
    for (const auto& [button, tabOrder] : c.setWhileShown) {
        dynamic_cast<TButton&>(form.Components(static_cast<std::size_t>(button))).SetTabOrder(tabOrder);
    }

    std::vector<int> focused;
    for (std::size_t step = 0; step < c.focused.size(); ++step) {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (button == nullptr) break;
        focused.push_back(button->text().toInt());
        QTest::keyClick(button, Qt::Key_Tab);
    }
    EXPECT_EQ(focused, c.focused);
}

INSTANTIATE_TEST_SUITE_P(Form, KeyboardOrder, testing::ValuesIn(KeyboardCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
