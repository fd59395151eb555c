/*
 * Builds coded test pictures, drives a form as a user would, and reads back what it shows. The
 * waiting helpers pump the event loop in short slices, so timers and paints go on while a test
 * waits. ErrorBoxWatcher works from a timer, which lets it answer a modal box while the call that
 * opened it is still blocked. A QApplication has to exist before the window helpers or the watcher
 * are used, and the toolkit is shut down once, after the last test.
 */
#include "FormsTesting.h"

#include <QApplication>
#include <QBackingStore>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <chrono>

#include <gtest/gtest.h>

#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/detail/FormWindow.h"
#include "support/BmpWriter.h"
#include "support/ColumnCode.h"

std::vector<std::uint8_t> CodedPicture(std::int32_t width, std::int32_t height) {
    const bmpwriter::BmpLayout layout{.width = width, .height = height, .bitsPerPixel = 24};
    return bmpwriter::Encode(layout, [](std::int32_t row, std::span<std::uint32_t> values) {
        for (std::size_t x = 0; x < values.size(); ++x)
            values[x] = ColumnCode::Encode(static_cast<std::int32_t>(x), row);
    });
}

PictureFolder::PictureFolder() : current_(scratch_.Path()) {}

// Delegating first means the folder exists and is current before the write. If the write throws,
// the destructor still runs, because the delegated constructor has completed.
PictureFolder::PictureFolder(std::span<const std::uint8_t> panorama) : PictureFolder() {
    bmpwriter::WriteBytes((scratch_.Path() / "panorama.bmp").string(), panorama);
}

// The offscreen platform's grab cuts a scaled window to its logical size in
// device pixels; its backing store holds all of it.
QImage OnScreen(TForm& form) {
    FormWindow& window = form.Window();
    if (window.devicePixelRatioF() == 1.0)
        return QGuiApplication::primaryScreen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    const QPaintDevice* device = window.backingStore()->paintDevice();
    // A store that is not a QImage cannot be read this way, so the caller gets a null image.
    if (device->devType() != QInternal::Image) return {};
    const auto& stored = *static_cast<const QImage*>(device);
    // Logical size times ratio gives device pixels: 300 x 100 at 1.5 is 450 x 150.
    const QSize size = (QSizeF(window.size()) * window.devicePixelRatioF()).toSize();
    return stored.copy(QRect(QPoint(0, 0), size)).convertToFormat(QImage::Format_RGB32);
}

QPushButton& ButtonCaptioned(TForm& form, const QString& caption) {
    // The search includes nested children and compares the whole text; with duplicate captions the
    // first one found wins.
    for (QPushButton* button : form.Window().findChildren<QPushButton*>()) {
        if (button->text() == caption) return *button;
    }
    throw std::runtime_error("no button captioned " + caption.toStdString());
}

void ClickButton(TForm& form, const QString& caption) {
    QTest::mouseClick(&ButtonCaptioned(form, caption), Qt::LeftButton);
}

void ShowAndWait(TForm& form) {
    form.Show();
    (void)QTest::qWaitForWindowExposed(&form.Window());
}

bool WaitUntil(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with
    // zero seconds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void HandleEventsFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

ErrorBoxWatcher::ErrorBoxWatcher(std::function<bool()> pressWhen) : pressWhen_(std::move(pressWhen)) {
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
    poll_.start(5);
}

void ErrorBoxWatcher::Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    // Polls come every 5 ms, so one box is usually seen many times; current_ keeps it to a single
    // record.
    if (box != current_) {
        current_ = box;
        Shown shown{box->text(),
                    box->windowTitle(),
                    box->icon(),
                    static_cast<int>(box->buttons().size()),
                    box->button(QMessageBox::Ok) != nullptr,
                    false,
                    box->windowHandle()->transientParent()};
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != box && window->isVisible()) shown.anotherWindowVisible = true;
        }
        shown_.push_back(shown);
    }
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    // The record is stored before this question is asked, so pressWhen_ can already find the box
    // in ShownBoxes(). While it answers false, the box stays open and later polls ask again.
    if (ok != nullptr && pressWhen_()) {
        // Cleared before the click, since the click can close the box and a later one might reuse
        // its address, which would then pass as already recorded.
        current_ = nullptr;
        ok->click();
    }
}

namespace {

// The toolkit has to end before main returns; each test program ends it here.
class ToolkitEnvironment : public ::testing::Environment {
public:
    void TearDown() override { Application->Shutdown(); }
};

// gtest owns the environments it is given.
[[maybe_unused]] ::testing::Environment* const toolkitEnvironment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace
