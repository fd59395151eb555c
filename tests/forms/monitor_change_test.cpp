// A window moving to a monitor of another scale, on the offscreen platform
// with two screens side by side (two_monitors.json): "A" at 100 % and "B"
// at 200 %. Where the window system keeps a window's size in screen pixels,
// as X11 does, the toolkit may give the window its new screen, and that
// screen's device pixel ratio, before the logical size that goes with them,
// as Qt 6.4 does here.
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>
#include <vector>

#include "FormsTesting.h"
#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/detail/FormWindow.h"

namespace {

// The window as one paint found it.
struct Paint {
    QSize widget;  // the size the form paints
    QSize window;  // the toolkit window's logical size at the current ratio
    qreal ratio;
};

// A paint at the new ratio but the old size would fill only part of the
// window, beside the rest of the previous frame: until the size arrives,
// the previous frame stays on the screen untouched.
TEST(MonitorChange, NothingIsPaintedWhileTheWindowsSizeLagsBehindItsScreen) {
    Application->Initialize();
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    ASSERT_NE(screens[0]->devicePixelRatio(), screens[1]->devicePixelRatio());
    TForm& form = Application->CreateOwned<TForm>();
    FormWindow& window = form.Window();
    std::vector<Paint> paints;
    form.OnPaint = [&](TObject*) {
        paints.push_back({window.size(), window.windowHandle()->geometry().size(), window.devicePixelRatioF()});
    };
    ShowAndWait(form);
    ASSERT_EQ(window.screen(), screens[0]);

    for (QScreen* screen : {screens[1], screens[0]}) {
        SCOPED_TRACE("onto " + screen->name().toStdString());
        paints.clear();
        window.windowHandle()->setScreen(screen);
        // The size that goes with the new screen, as the window system sends
        // it straight after where it lags (Qt 6.4); a toolkit that gives it
        // first (Qt 6.8) leaves nothing to hold.
        const QSize arriving = window.windowHandle()->geometry().size();
        if (window.size() != arriving) window.resize(arriving);
        ASSERT_TRUE(WaitUntil([&] { return !paints.empty() && paints.back().ratio == screen->devicePixelRatio(); }));
        for (const Paint& paint : paints) {
            EXPECT_EQ(paint.widget, paint.window) << "painted at ratio " << paint.ratio;
        }
        EXPECT_EQ(paints.back().widget, arriving);
    }
    Application->DestroyComponents();
}

}  // namespace
