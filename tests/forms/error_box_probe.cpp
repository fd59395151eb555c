// The viewer started without its picture, on the desktop scale that the
// environment sets: the error box it shows first, then its window. Prints in
// device pixels, on one line, the window's device pixel ratio, the size its
// captions are drawn at, the box's size, the size its message is drawn at, and
// the size a message box of the toolkit's own draws its message at:
// "ratio 2 caption 22 box 544x168 text 24 plain 18".
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <chrono>
#include <cstdio>

#include "FormsTesting.h"
#include "Unit1.h"
#include "forms/Application.h"
#include "forms/detail/FormWindow.h"

namespace {

// A widget's font size as drawn, in device pixels.
double DrawnFontSize(const QWidget& widget) {
    return QFontInfo(widget.font()).pixelSize() * widget.devicePixelRatioF();
}

}  // namespace

int main() {
    Application->Initialize();
    QSizeF box;
    double text = 0;
    // Pressed once measured, or unmeasured after a while, so that the probe always ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    ErrorBoxWatcher watcher([&] {
        const auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (shown->windowHandle() == nullptr || !shown->windowHandle()->isExposed())
            return std::chrono::steady_clock::now() > deadline;
        box = QSizeF(shown->size()) * shown->devicePixelRatioF();
        if (const auto* label = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            text = DrawnFontSize(*label);
        return true;
    });
    {
        const PictureFolder withoutPicture;
        Application->CreateForm(Form1);
    }
    ShowAndWait(*Form1);
    QMessageBox plain(QMessageBox::Critical, QStringLiteral("panorama"),
                      QStringLiteral("Cannot open file panorama.bmp."), QMessageBox::Ok);
    plain.ensurePolished();
    const auto* plainLabel = plain.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    std::printf("ratio %g caption %g box %gx%g text %g plain %g\n", Form1->Window().devicePixelRatioF(),
                DrawnFontSize(ButtonCaptioned(*Form1, QStringLiteral("Лева!"))), box.width(), box.height(), text,
                plainLabel == nullptr ? 0 : DrawnFontSize(*plainLabel));
    Application->Shutdown();
    return watcher.ShownBoxes().size() == 1 ? 0 : 1;
}
