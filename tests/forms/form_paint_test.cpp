// The form's double-buffered paint on Qt's offscreen platform: what it puts
// on the screen, through the toolkit's backing store or through an image of
// its own, is what erasing the whole client area with the form's colour and
// then running OnPaint gives, pixel for pixel, however OnPaint ends. Each
// paint follows one that covered the client area with other pixels, so
// nothing of an earlier frame may show through. The test command runs these
// at 100 % and again with the toolkit's scale at 2, 1.5 and 1.75, where the
// screen shows that frame with every pixel a 2 x 2 block.
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <gtest/gtest.h>
#include <string>

#include "FormsTesting.h"
#include "base/Exceptions.h"
#include "forms/Application.h"
#include "forms/Button.h"
#include "forms/Colours.h"
#include "forms/Form.h"
#include "forms/detail/FormWindow.h"
#include "graphics/Bitmap.h"
#include "support/ColumnCode.h"

namespace {

constexpr std::int32_t kClientWidth = 240, kClientHeight = 180;
constexpr std::int32_t kPictureWidth = 400, kPictureHeight = 150;  // fewer rows than the client area
constexpr TColor kFormColor = 0x00336699;                          // 0x00BBGGRR
constexpr TRect kClient{0, 0, kClientWidth, kClientHeight};

struct Copy {
    TRect dest;
    TRect source;
};

// A client-sized window of the picture, from column `left` and row 0, onto the whole client area.
Copy WindowFrom(std::int32_t left) { return {kClient, {left, 0, left + kClientWidth, kClientHeight}}; }

// All of the client area covered with the picture: a frame with no background in it.
const std::vector<Copy> kCoveringFrame = {
    WindowFrom(20),
    {{0, kPictureHeight, kClientWidth, kClientHeight}, {0, 0, kClientWidth, kClientHeight - kPictureHeight}},
};

struct PaintCase {
    std::string name;
    std::vector<Copy> copies;
    bool emptyPicture = false;
    bool throwsAfterCopying = false;
};

void PrintTo(const PaintCase& c, std::ostream* out) { *out << c.name; }

std::vector<PaintCase> PaintCases() {
    return {
        {"LeftOfColumn0", {WindowFrom(-60)}},
        {"RightOfTheLastColumn", {WindowFrom(kPictureWidth - 180)}},
        {"BelowTheLastRow", {WindowFrom(100)}},
        {"EmptyPicture", {WindowFrom(0)}, true},
        {"NothingDrawn", {}},
        {"OverlappingCopies", {WindowFrom(-60), {{100, 50, 200, 100}, {0, 0, 100, 50}}}},
        {"ThrowsAfterTheFirstCopy", {WindowFrom(-60)}, false, true},
        {"ThrowsBeforeDrawing", {}, false, true},
    };
}

class FormPaintTest : public testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        {
            PictureFolder folder(CodedPicture(kPictureWidth, kPictureHeight));
            picture_.LoadFromFile("panorama.bmp");
        }
        form_ = &Application->CreateOwned<TForm>();
        form_->SetColor(kFormColor);
        ShowAndWait(*form_);
        form_->SetWidth(kClientWidth + form_->Width() - form_->Window().width());
        form_->SetHeight(kClientHeight + form_->Height() - form_->Window().height());
        ASSERT_TRUE(WaitUntil([&] { return OnScreen(*form_).size() == DeviceSize(); }));
    }

    int Scale() const { return form_->Window().CanvasScale(); }
    // The client area in screen pixels.
    QSize DeviceSize() const {
        return (QSizeF(kClientWidth, kClientHeight) * form_->Window().devicePixelRatioF()).toSize();
    }

    // `frame` as the screen shows it: each pixel a block of Scale() x Scale()
    // screen pixels, the last ones cut at the client area's edges.
    QImage OnTheScreen(const QImage& frame) const {
        const int scale = Scale();
        QImage shown(DeviceSize(), QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) shown.setPixel(x, y, frame.pixel(x / scale, y / scale));
        }
        return shown;
    }

    void TearDown() override { Application->DestroyComponents(); }

    // Has OnPaint make `copies` and then, if asked, throw.
    void PaintWith(const std::vector<Copy>& copies, bool emptyPicture = false, bool throwing = false) {
        form_->OnPaint = [this, copies, emptyPicture, throwing](TObject*) {
            for (const Copy& copy : copies)
                form_->Canvas().CopyRect(copy.dest, emptyPicture ? emptyPicture_.Canvas() : picture_.Canvas(),
                                         copy.source);
            if (throwing) throw EReadError("Stream read error");
        };
    }

    // The client area, as the screen shows it, after erasing it with the
    // form's colour and then making `copies` onto a plain canvas of its size.
    QImage TwoPass(const std::vector<Copy>& copies, bool emptyPicture = false) {
        QImage expected(form_->ClientWidth(), form_->ClientHeight(), QImage::Format_RGB32);
        expected.fill(ColourToPixel(kFormColor));
        TCanvas canvas;
        canvas.Bind({reinterpret_cast<Pixel*>(expected.bits()), expected.width(), expected.height(),
                     expected.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(Pixel))});
        for (const Copy& copy : copies)
            canvas.CopyRect(copy.dest, emptyPicture ? emptyPicture_.Canvas() : picture_.Canvas(), copy.source);
        canvas.Unbind();
        return OnTheScreen(expected);
    }

    // The form as it paints itself into an image of its own, as for a grab.
    QImage OwnImage() { return form_->Window().grab().toImage().convertToFormat(QImage::Format_RGB32); }

    TBitmap picture_, emptyPicture_;
    TForm* form_ = nullptr;
};

class FormPaint : public FormPaintTest, public testing::WithParamInterface<PaintCase> {};

TEST_P(FormPaint, ShowsWhatErasingAndThenPaintingGives) {
    const PaintCase& c = GetParam();
    const QImage expected = TwoPass(c.copies, c.emptyPicture);
    ErrorBoxWatcher watcher;

    PaintWith(kCoveringFrame);
    form_->Repaint();
    PaintWith(c.copies, c.emptyPicture, c.throwsAfterCopying);
    form_->Repaint();
    EXPECT_TRUE(OnScreen(*form_) == expected) << "through the backing store";

    PaintWith(kCoveringFrame);
    (void)OwnImage();
    PaintWith(c.copies, c.emptyPicture, c.throwsAfterCopying);
    EXPECT_TRUE(OwnImage() == expected) << "through the form's own image";

    form_->OnPaint = nullptr;
    if (c.throwsAfterCopying) {
        EXPECT_TRUE(WaitUntil([&] { return !watcher.ShownBoxes().empty(); }));
        EXPECT_EQ(watcher.ShownBoxes().front().text, "Stream read error.");
    }
}

INSTANTIATE_TEST_SUITE_P(Form, FormPaint, testing::ValuesIn(PaintCases()),
                         [](const auto& info) { return info.param.name; });

// The client area counts its screen pixels over the scale, rounded up, so
// that a fraction's odd screen pixel in the last column or row shows the
// picture's last block, cut, and never the background. The sizes give odd
// and even screen widths and heights at 1.5 and at 1.75.
TEST_F(FormPaintTest, PictureReachesTheClientAreasLastScreenColumnAndRow) {
    struct Size {
        std::int32_t width, height;  // logical pixels, on the screen within the picture at every scale here
    };
    for (const Size client : {Size{231, 119}, Size{232, 118}, Size{230, 117}, Size{229, 116}}) {
        form_->SetWidth(client.width + form_->Width() - form_->Window().width());
        form_->SetHeight(client.height + form_->Height() - form_->Window().height());
        const QSize device = (QSizeF(client.width, client.height) * form_->Window().devicePixelRatioF()).toSize();
        SCOPED_TRACE(std::to_string(client.width) + " x " + std::to_string(client.height) + ", on the screen " +
                     std::to_string(device.width()) + " x " + std::to_string(device.height()));
        ASSERT_TRUE(WaitUntil([&] { return OnScreen(*form_).size() == device; }));
        const int scale = Scale();
        EXPECT_EQ(form_->ClientWidth(), (device.width() + scale - 1) / scale);
        EXPECT_EQ(form_->ClientHeight(), (device.height() + scale - 1) / scale);

        form_->OnPaint = [this](TObject*) {
            const TRect area{0, 0, form_->ClientWidth(), form_->ClientHeight()};
            form_->Canvas().CopyRect(area, picture_.Canvas(), area);
        };
        form_->Repaint();
        const QImage screen = OnScreen(*form_);
        ASSERT_EQ(screen.size(), device);
        int differing = 0;
        for (int y = 0; y < device.height(); ++y) {
            for (int x = 0; x < device.width(); ++x)
                differing += (screen.pixel(x, y) & 0xFFFFFF) != ColumnCode::Encode(x / scale, y / scale);
        }
        EXPECT_EQ(differing, 0) << "screen pixels that do not show their picture pixel";
    }
}

// A button repainting itself has the form paint only beneath it: the rest of
// the window keeps the last frame, and beneath the button is what a whole
// new frame would have put there.
TEST_F(FormPaintTest, AButtonsRepaintChangesNothingButWhatLiesBeneathIt) {
    TButton& button = form_->CreateOwned<TButton>();
    button.SetCaption("Press");
    button.SetBounds(10, kPictureHeight - 10, 75, 25);  // over the picture's last rows and the background below
    const qreal ratio = form_->Window().devicePixelRatioF();
    const QRect beneath = QRectF(10 * ratio, (kPictureHeight - 10) * ratio, 75 * ratio, 25 * ratio).toAlignedRect();
    auto outside = [&](QImage image) {
        for (int y = beneath.top(); y <= beneath.bottom(); ++y) {
            for (int x = beneath.left(); x <= beneath.right(); ++x) image.setPixel(x, y, 0);
        }
        return image;
    };
    auto inside = [&](const QImage& image) { return image.copy(beneath); };

    PaintWith({WindowFrom(-60)});
    form_->Repaint();
    const QImage lastFrame = OnScreen(*form_);
    ASSERT_TRUE(outside(lastFrame) == outside(TwoPass({WindowFrom(-60)})));

    PaintWith({WindowFrom(-30)});
    ButtonCaptioned(*form_, "Press").repaint();
    const QImage afterButton = OnScreen(*form_);
    EXPECT_TRUE(outside(afterButton) == outside(lastFrame));

    form_->Repaint();
    const QImage newFrame = OnScreen(*form_);
    EXPECT_TRUE(outside(newFrame) == outside(TwoPass({WindowFrom(-30)})));
    EXPECT_TRUE(inside(afterButton) == inside(newFrame));
    EXPECT_FALSE(inside(afterButton) == inside(lastFrame));  // the paint beneath the button did show
}

}  // namespace
