#include "forms/detail/ErrorBox.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "forms/Form.h"
#include "forms/detail/FormWindow.h"

namespace {

// A caption as shown: a lone "&" marks the next character as an accelerator, "&&" shows one "&".
QString Shown(const QString& caption) {
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

// A font in pixels, as the toolkit draws its point sizes at 96 dpi (100 %).
QFont InPixels(QFont font) {
    const qreal points = font.pointSizeF();
    if (points > 0) font.setPixelSize(std::max(1, qRound(points * 96 / 72)));
    return font;
}

// The box with the error icon and one OK button, a fixed-size dialog. The copy
// key copies the part selected or, with nothing selected, the whole box as
// plain text, as desktop message boxes copy themselves.
class ErrorBoxDialog : public QMessageBox {
public:
    ErrorBoxDialog(const QString& text, const QString& title)
        : QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok) {
        setObjectName(QStringLiteral("ErrorBox"));
        setTextFormat(Qt::PlainText);  // a message is shown as written, never as markup
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // A label selectable by the keyboard takes the focus from a click alone:
        // Tab reaches the message too, and the box still opens with the focus on OK.
        if (auto* message = findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            message->setFocusPolicy(Qt::StrongFocus);
        button(QMessageBox::Ok)->setFocus();
        setWindowModality(Qt::ApplicationModal);
        CountFontsInPixels();
        // A selectable label takes the copy key even when nothing is selected in it.
        for (QLabel* label : findChildren<QLabel*>()) label->installEventFilter(this);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            CopyWholeBox();
        } else {
            QMessageBox::keyPressEvent(event);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = qobject_cast<QLabel*>(watched);
        if (label != nullptr && event->type() == QEvent::KeyPress && !label->hasSelectedText() &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            CopyWholeBox();
            return true;
        }
        return QMessageBox::eventFilter(watched, event);
    }

private:
    // The desktop's fonts, counted in pixels as the form's font is, so that the
    // rounded device pixel ratio alone scales both: in points, the text would
    // take the unrounded scale, 1.5 times its size at 150 % beside captions twice theirs.
    void CountFontsInPixels() {
        std::vector<std::pair<QWidget*, QFont>> fonts{{this, InPixels(font())}};
        // Each widget's font as the toolkit chose it, read before any of them changes.
        for (QWidget* widget : findChildren<QWidget*>()) fonts.emplace_back(widget, InPixels(widget->font()));
        for (auto& [widget, font] : fonts) widget->setFont(font);
    }

    void CopyWholeBox() const {
        const QString rule = QStringLiteral("---------------------------\n");
        QString captions;
        for (const QAbstractButton* button : buttons())
            captions += (captions.isEmpty() ? QString() : QStringLiteral("   ")) + Shown(button->text());
        QGuiApplication::clipboard()->setText(rule + windowTitle() + '\n' + rule + text() + '\n' + rule + captions +
                                              '\n' + rule);
    }
};

}  // namespace

void ShowErrorBox(const std::string& text, const std::string& title, const TForm* over) {
    ErrorBoxDialog box(QString::fromStdString(text), QString::fromStdString(title));
    // Over a window on screen the box is that window's transient, as a dialog of
    // it: the window manager keeps it above the window and minimises the two
    // together, never the box alone over a window it blocks. Without one the
    // toolkit makes the box a transient of the program as a whole.
    if (over != nullptr && over->Window().isVisible()) {
        box.winId();  // the box's own window, to be given its parent before it is shown
        box.windowHandle()->setTransientParent(over->Window().windowHandle());
    }
    box.exec();
}
