// The form-description reader: what a description sets, and the errors that
// name the component and the property when it does not fit the form.
#include <QApplication>
#include <QColor>
#include <QFontInfo>
#include <QImage>
#include <QPushButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

#include "FormsTesting.h"
#include "base/Exceptions.h"
#include "forms/Application.h"
#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Timer.h"
#include "forms/detail/FormReader.h"
#include "forms/detail/FormWindow.h"

namespace {

// Passes form descriptions to ReadForm and checks the form that results, how it looks on the
// screen, or the message of the EReadError thrown. The test form publishes two component fields
// and two handlers, and through that table a description's object fills a member pointer and its
// event line reaches a method. Application owns the forms; tests that show one form per case
// destroy it before the next, and the rest are left to TearDown. The last test goes through
// Application's CreateForm instead, to see what remains after a failed creation.
class TTestForm : public TForm {
public:
    TButton* Button1 = nullptr;
    TTimer* Timer1 = nullptr;
    int clicks = 0;
    void Button1Click(TObject*) { ++clicks; }
    void FormClose(TObject*, TCloseAction&) {}

    explicit TTestForm(TComponent* owner) : TForm(owner) {}
    const PublishedMembers& Published() const override {
        static const PublishedMembers members{
            PUBLISHED_CLASS(TTestForm),
            {PUBLISHED(TTestForm, Button1), PUBLISHED(TTestForm, Timer1)},
            {PUBLISHED(TTestForm, Button1Click), PUBLISHED(TTestForm, FormClose)},
        };
        return members;
    }
};

class FormReaderTest : public ::testing::Test {
protected:
    void SetUp() override { Application->Initialize(); }
    void TearDown() override { Application->DestroyComponents(); }

    TTestForm& NewForm() { return Application->CreateOwned<TTestForm>(); }

    // The message of the EReadError that reading `description` throws.
    std::string ReadError(const std::string& description) {
        // A new form for each description, so components from an earlier case cannot clash with
        // this one's names. A form whose reading failed stays with Application until TearDown.
        TTestForm& form = NewForm();
        try {
            ReadForm(form, description);
        } catch (const EReadError& error) {
            return error.Message();
        }
        // Stands in for a message, so a faulty description that is accepted shows up as a
        // mismatch. Exceptions of other types are not caught here and fail the test.
        return "(no error)";
    }
};

TEST_F(FormReaderTest, SetsPropertiesCreatesComponentsAndBindsHandlers) {
    TTestForm& form = NewForm();
    // $10 is hexadecimal for 16. In the caption a doubled quote stands for one, + joins pieces
    // across lines, and #n is a UTF-16 code unit: 1055, 1088 and 1080 spell "При", while 55357 and
    // 56832 are a surrogate pair that together make the single character U+1F600.
    ReadForm(form, R"(object Main: TTestForm
  Left = $10
  Width = 300
  Caption = 'It''s ' +
    #1055#1088#1080'!' + #55357#56832
  Color = clWhite
  Font.Height = -13
  Font.Style = [fsBold, fsItalic]
  object Button1: TButton
    Left = -4
    Top = 7
    Width = 75
    Height = 25
    Caption = 'Fish & Chips'
    OnClick = Button1Click
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 20
  end
end
)");
    EXPECT_EQ(form.Name(), "Main");
    EXPECT_EQ(form.Caption(), "It's При!\U0001F600");
    EXPECT_EQ(form.Width(), 300);
    EXPECT_EQ(form.Left(), 16);
    EXPECT_EQ(form.Color(), clWhite);
    EXPECT_EQ(form.Font().Height, -13);
    EXPECT_EQ(form.Font().Style, fsBold | fsItalic);

    ASSERT_NE(form.Button1, nullptr);
    EXPECT_EQ(form.Button1->Name(), "Button1");
    // The form owns the button, so the member pointer must not be deleted separately.
    EXPECT_EQ(form.Button1->Owner(), &form);
    EXPECT_EQ(form.Button1->Left(), -4);
    EXPECT_EQ(form.Button1->Caption(), "Fish & Chips");
    // Click() goes through the bound OnClick, which shows that the handler was attached to this
    // very form.
    form.Button1->Click();
    EXPECT_EQ(form.clicks, 1);

    ASSERT_NE(form.Timer1, nullptr);
    EXPECT_FALSE(form.Timer1->Enabled());
    EXPECT_EQ(form.Timer1->Interval(), 20u);
}

// A colour number is $00BBGGRR: blue in the high byte, red in the low one.
// With its top byte zero it is that colour, whatever its other bytes: the
// lowest and the highest, and one whose low byte is a system colour's.
TEST_F(FormReaderTest, ColourNumbersAreShownAsTheirRedGreenAndBlue) {
    struct Case {
        const char* color;
        const char* shown;  // #RRGGBB
    };
    // $00336699 holds blue 33, green 66 and red 99, so it shows as #996633. The decimal 255 equals
    // $FF, the lowest byte, and is pure red. The expected strings are in small letters because
    // QColor::name() returns them so.
    const Case cases[] = {
        {"$000000FF", "#ff0000"}, {"$0000FF00", "#00ff00"}, {"$00FF0000", "#0000ff"},
        {"$00336699", "#996633"}, {"255", "#ff0000"},       {"clWhite", "#ffffff"},
        {"$00FFFFFF", "#ffffff"}, {"$00000000", "#000000"}, {"$0000000F", "#0f0000"},
    };
    for (const Case& c : cases) {
        TTestForm& form = NewForm();
        ReadForm(form, std::string("object Main: TTestForm\n  Color = ") + c.color + "\nend\n");
        ShowAndWait(form);
        const QImage screen = OnScreen(form);
        ASSERT_FALSE(screen.isNull()) << c.color;
        // The form has no components here, so the pixel in the middle is plain background.
        EXPECT_EQ(QColor(screen.pixel(screen.width() / 2, screen.height() / 2)).name(), c.shown) << c.color;
        Application->DestroyComponents();
    }
}

// The number of pixels of `image` within a few steps of `color` in each of
// red, green and blue: text's strokes, smoothed at their edges.
int PixelsNear(const QImage& image, QColor color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel(image.pixel(x, y));
            // Each channel may differ by up to 40: for pure red, that is red from 215 and green
            // and blue up to 40. The comparison's result adds 0 or 1.
            count += std::abs(pixel.red() - color.red()) <= 40 && std::abs(pixel.green() - color.green()) <= 40 &&
                     std::abs(pixel.blue() - color.blue()) <= 40;
        }
    }
    return count;
}

// The form's font as its buttons show it, read back from them: a negative
// height is the height of the characters in pixels, each style is its own,
// and the colour is the captions', the desktop's text colour by default.
TEST_F(FormReaderTest, ButtonsShowTheFormsFont) {
    struct Case {
        std::string font;  // the description's Font lines
        int pixelSize;
        bool bold, italic, underline, strikeOut;
        std::optional<QColor> color;  // none: the desktop's text colour
    };
    // Cases without Font.Height expect 11 pixels, the size a form has by default. $00C08000 is
    // blue C0, green 80 and red 0, hence QColor(0, 0x80, 0xC0).
    const Case cases[] = {
        {"Font.Height = -11", 11, false, false, false, false, {}},
        {"Font.Height = -13\n  Font.Style = [fsBold]", 13, true, false, false, false, {}},
        {"Font.Height = -24\n  Font.Style = [fsItalic]", 24, false, true, false, false, {}},
        {"Font.Style = [fsUnderline, fsStrikeOut]", 11, false, false, true, true, {}},
        {"Font.Style = [fsBold, fsItalic]\n  Font.Color = $000000FF", 11, true, true, false, false, QColor(255, 0, 0)},
        {"Font.Height = -24\n  Font.Color = $00C08000", 24, false, false, false, false, QColor(0, 0x80, 0xC0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        TTestForm& form = NewForm();
        ReadForm(form, "object Main: TTestForm\n  " + c.font +
                           "\n  object Button1: TButton\n    Width = 100\n    Height = 40\n    Caption = 'Play'\n"
                           "  end\nend\n");
        ShowAndWait(form);
        QPushButton& button = *form.Window().findChild<QPushButton*>();
        // QFontInfo tells what the matched font really has, where QFont would only repeat what was
        // asked for.
        const QFontInfo shown(button.font());
        EXPECT_EQ(shown.pixelSize(), c.pixelSize);
        EXPECT_EQ(shown.bold(), c.bold);
        EXPECT_EQ(shown.italic(), c.italic);
        EXPECT_EQ(shown.underline(), c.underline);
        EXPECT_EQ(shown.strikeOut(), c.strikeOut);
        const QColor text = c.color.value_or(QApplication::palette().color(QPalette::WindowText));
        // The button is drawn into an image and its caption's pixels are counted. Ten is a low
        // bar, because strokes are thin and their smoothed edges fall outside the tolerance.
        EXPECT_GE(PixelsNear(button.grab().toImage(), text), 10) << "caption pixels of " << text.name().toStdString();
        Application->DestroyComponents();
    }
}

TEST_F(FormReaderTest, MistakesNameTheComponentThePropertyAndTheLine) {
    const std::string head = "object Main: TTestForm\n";
    struct Case {
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {"  object Button9: TFancyButton\n  end\n", "Error reading Button9, line 2: Class TFancyButton not found"},
        {"  Captoin = 'x'\n", "Error reading Main.Captoin, line 2: Property Captoin does not exist"},
        {"  Caption = 'two ' +\n    'lines'\n  Captoin = 'x'\n",
         "Error reading Main.Captoin, line 4: Property Captoin does not exist"},
        {"  object Button1: TButton\n    Colour = 5\n  end\n",
         "Error reading Button1.Colour, line 3: Property Colour does not exist"},
        {"  Position = poSomewhere\n", "Error reading Main.Position, line 2: Invalid property value"},
        {"  Color = clMauve\n", "Error reading Main.Color, line 2: Invalid property value"},
        {"  Width = 'wide'\n", "Error reading Main.Width, line 2: Invalid property value"},
        {"  Width = 4294967296\n", "Error reading Main.Width, line 2: Invalid property value"},
        {"  Font.Style = [fsShouting]\n", "Error reading Main.Font.Style, line 2: Invalid property value"},
        {"  object Timer1: TTimer\n    Interval = -1\n  end\n",
         "Error reading Timer1.Interval, line 3: Invalid property value"},
        {"  object Button1: TButton\n    OnClick = Button9Click\n  end\n",
         "Error reading Button1.OnClick, line 3: Handler Button9Click not found"},
        {"  object Button1: TButton\n    OnClick = FormClose\n  end\n",
         "Error reading Button1.OnClick, line 3: Handler FormClose does not fit this event"},
        {"  OnClose = Button1Click\n",
         "Error reading Main.OnClose, line 2: Handler Button1Click does not fit this event"},
        {"  object Button1: TTimer\n  end\n", "Error reading Button1, line 2: Field Button1 does not hold a TTimer"},
        {"  object Extra: TButton\n  end\n  object Extra: TButton\n  end\n",
         "Error reading Extra, line 4: A component named Extra already exists"},
        {"  object Main: TButton\n  end\n", "Error reading Main, line 2: A component named Main already exists"},
    };
    for (const Case& c : cases) {
        // Adds the "end" that closes the form, so the mistake in the body is the only one.
        EXPECT_EQ(ReadError(head + c.body + "end\n"), c.message) << c.body;
    }
    EXPECT_EQ(ReadError("object Main: TOtherForm\nend\n"),
              "Error reading Main, line 1: the description is of class TOtherForm, the form of class TTestForm");
}

TEST_F(FormReaderTest, TextThatIsNotADescriptionNamesTheLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "object A" + std::to_string(i) + ": TButton\n";
    // #55357 is the first half of a surrogate pair with no second half, and #70000 is above 65535,
    // the largest UTF-16 code unit. The twenty nines do not fit in 64 bits. A missing "end" is
    // noticed where the text stops, one line after the last property.
    const Case cases[] = {
        {"", "line 1: a name was expected"},
        {"object Main: TTestForm\n  Caption = 'open\nend\n", "line 2: a string is not closed"},
        {"object Main: TTestForm\n  Left = 12px\nend\n", "line 2: only whole numbers are understood"},
        {"object Main: TTestForm\n  Left = 99999999999999999999\nend\n", "line 2: number too large"},
        {"object Main: TTestForm\n  Caption = #55357\nend\n", "line 2: a character code is incomplete"},
        {"object Main: TTestForm\n  Caption = #70000\nend\n", "line 2: character code out of range"},
        {"object Main: TTestForm\n  Left 12\nend\n", "line 2: \"=\" was expected"},
        {"object Main: TTestForm\n  Left = 1\n", "line 3: a name was expected"},
        {"object Main: TTestForm\nend\nend\n", "line 3: text after the last \"end\""},
        {deep, "line 34: components nested too deeply"},
    };
    for (const Case& c : cases) {
        // These messages name the description as a whole and no component.
        EXPECT_EQ(ReadError(c.text), "Error reading form description, " + c.message) << c.text;
    }
}

// A form whose description is not among the program's resources.
class TUndescribedForm : public TForm {
public:
    using TForm::TForm;
    const PublishedMembers& Published() const override {
        // Publishes only its class name, which is what the description is looked up by.
        static const PublishedMembers members{PUBLISHED_CLASS(TUndescribedForm), {}, {}};
        return members;
    }
};

TEST_F(FormReaderTest, FailedCreationFreesTheFormAndClearsItsReference) {
    TUndescribedForm* form = nullptr;
    try {
        Application->CreateForm(form);
        // Records the failure and returns from the test; it throws nothing, so the catch below
        // cannot hide it.
        FAIL() << "no error";
    } catch (const EReadError& error) {
        // The resource's name is the class name in capitals.
        EXPECT_EQ(error.Message(), "Resource TUNDESCRIBEDFORM not found");
    }
    // After the failure nothing may still refer to the freed form: the caller's pointer is null,
    // Application owns no component, and there is no main form.
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0u);
    EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
