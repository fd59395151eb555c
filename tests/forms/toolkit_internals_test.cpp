// What the layer relies on the toolkit for without its documentation saying
// so (forms/detail/ToolkitInternals.h), held on the toolkit these tests are
// built with: a toolkit that stops doing it fails here. Run on the offscreen
// platform with two screens side by side (two_screens.json).
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "FormsTesting.h"
#include "forms/Application.h"
#include "forms/detail/ToolkitInternals.h"

namespace {

constexpr Pixel kPainted = 0xFF123456;

// A top-level window that notes the screen changes it is told of and, in
// each paint, writes kPainted into the client area where the backing store
// gives it the pixels.
class ProbeWindow : public QWidget {
public:
    ProbeWindow() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(200, 100);
    }

    int screenChanges = 0;
    std::optional<bool> lastPaintGotStore;  // whether the last paint was given the store's pixels

protected:
    bool event(QEvent* event) override {
        if (IsScreenChange(*event)) ++screenChanges;
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent* event) override {
        QPoint offset;
        const QPaintDevice* device = redirected(&offset);
        const PixelSurface surface = RedirectedStoreSurface(*this, {device, offset}, event->region(), size());
        lastPaintGotStore = surface.bits != nullptr;
        for (std::int32_t y = 0; y < surface.height; ++y)
            std::fill_n(surface.bits + y * surface.stride, surface.width, kPainted);
    }
};

class ToolkitInternals : public testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "two screens expected from two_screens.json";
        probe_ = std::make_unique<ProbeWindow>();
        probe_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(probe_.get()));
    }

    std::unique_ptr<ProbeWindow> probe_;  // made once the toolkit runs
};

TEST_F(ToolkitInternals, AWindowMovedToAnotherScreenIsToldSo) {
    // Neither a move nor a resize within its screen is a change of screen.
    const int before = probe_->screenChanges;
    probe_->move(probe_->pos() + QPoint(10, 10));
    probe_->resize(220, 120);
    HandleEventsFor(100);
    EXPECT_EQ(probe_->screenChanges, before);

    QScreen* other = QGuiApplication::screens().at(probe_->screen() == QGuiApplication::screens().at(0) ? 1 : 0);
    probe_->windowHandle()->setScreen(other);
    EXPECT_TRUE(WaitUntil([&] { return probe_->screenChanges > before; }, 5)) << "no QEvent::ScreenChangeInternal";
}

// Writing the store's pixels during the repaint manager's paint is painting:
// the screen shows them. A paint of part of the window, or one going
// elsewhere (a grab), is not given them.
TEST_F(ToolkitInternals, AWholeWindowsPaintIsRedirectedIntoTheBackingStore) {
    probe_->repaint();
    ASSERT_EQ(probe_->lastPaintGotStore, std::optional<bool>(true));
    const QImage shown =
        QGuiApplication::primaryScreen()->grabWindow(probe_->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), probe_->size());
    int other = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) other += shown.pixel(x, y) == kPainted ? 0 : 1;
    }
    EXPECT_EQ(other, 0) << "pixels of the window not showing what was written into the store";

    probe_->repaint(QRect(0, 0, 10, 10));
    EXPECT_EQ(probe_->lastPaintGotStore, std::optional<bool>(false)) << "a paint of part of the window";
    (void)probe_->grab();
    EXPECT_EQ(probe_->lastPaintGotStore, std::optional<bool>(false)) << "a grab";
}

}  // namespace
