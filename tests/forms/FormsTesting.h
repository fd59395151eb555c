#pragma once

#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"

class QPushButton;
class QWindow;
class TForm;

// Test messages show a QString as its text, and a size as its width and height.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << " x " << size.height(); }

// A 24-bit picture whose pixel (x, y) is ColumnCode::Encode(x, y), so a
// painted pixel tells where it came from.
std::vector<std::uint8_t> CodedPicture(std::int32_t width, std::int32_t height);

// A fresh folder that is the current one while the object lives; it holds
// "panorama.bmp" with the given bytes, or nothing.
class PictureFolder {
public:
    PictureFolder();
    explicit PictureFolder(std::span<const std::uint8_t> panorama);

private:
    ScratchFolder scratch_;  // first made, last removed
    CurrentFolder current_;
};

// What the screen shows of the form's client area: the window as the
// platform holds it, not painted anew.
QImage OnScreen(TForm& form);
QPushButton& ButtonCaptioned(TForm& form, const QString& caption);
void ClickButton(TForm& form, const QString& caption);
void ShowAndWait(TForm& form);

// Handles events until `done` holds; false if it does not within seconds.
bool WaitUntil(const std::function<bool()>& done, int seconds = 10);
// Handles events for the given time.
void HandleEventsFor(int milliseconds);

// Watches for error boxes: records what each showed and presses its OK
// button once `pressWhen` holds (at once by default).
class ErrorBoxWatcher : public QObject {
public:
    struct Shown {
        QString text;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttonCount = 0;
        bool okButton = false;
        bool anotherWindowVisible = false;  // any other top-level window shown at that moment
        const QWindow* dialogOf = nullptr;  // the window it is a dialog of (its transient parent), if any
    };

    explicit ErrorBoxWatcher(std::function<bool()> pressWhen = [] { return true; });

    const std::vector<Shown>& ShownBoxes() const noexcept { return shown_; }

private:
    void Poll();

    std::function<bool()> pressWhen_;
    std::vector<Shown> shown_;
    QTimer poll_;
    QMessageBox* current_ = nullptr;
};
