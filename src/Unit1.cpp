#include "Unit1.h"

#include "ScrollRules.h"

TForm1* Form1 = nullptr;
// Rules is constexpr over references to this and PanStep, which needs both to have static storage.
std::int32_t PanOffset = 0;
std::int32_t PanStep = 0;
std::unique_ptr<TBitmap> Panorama;

namespace {

// The scroll rules over the view state; ticks run while Timer1 is enabled.
constexpr ScrollRules Rules(PanOffset, PanStep);

// Switches a timer off as the scope it guards ends, however it ends. It
// catches nothing: an error goes on to the application's handler.
class TimerOffAtExit {
public:
    explicit TimerOffAtExit(TTimer& timer) noexcept : timer_(timer) {}
    TimerOffAtExit(const TimerOffAtExit&) = delete;
    TimerOffAtExit& operator=(const TimerOffAtExit&) = delete;
    ~TimerOffAtExit() { timer_.SetEnabled(false); }

private:
    TTimer& timer_;
};

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {}

const PublishedMembers& TForm1::Published() const {
    static const PublishedMembers members{
        PUBLISHED_CLASS(TForm1),
        {
            PUBLISHED(TForm1, Button1),
            PUBLISHED(TForm1, Button2),
            PUBLISHED(TForm1, Button3),
            PUBLISHED(TForm1, Timer1),
        },
        {
            PUBLISHED(TForm1, FormCreate),
            PUBLISHED(TForm1, Timer1Timer),
            PUBLISHED(TForm1, FormPaint),
            PUBLISHED(TForm1, FormClose),
            PUBLISHED(TForm1, Button2Click),
            PUBLISHED(TForm1, Button1Click),
            PUBLISHED(TForm1, Button3Click),
        },
    };
    return members;
}

void TForm1::FormCreate(TObject*) {
    SetDoubleBuffered(true);
    // The description leaves Timer1 on. Should the picture fail to load, it
    // goes off all the same: until a command, nothing moves, and the window
    // would repaint 20 times a second for nothing.
    const TimerOffAtExit timerOff(*Timer1);
    Panorama = std::make_unique<TBitmap>();
    Panorama->LoadFromFile("panorama.bmp");
    Rules.WindowCreated(*Timer1);
}

void TForm1::Timer1Timer(TObject*) {
    Rules.Tick();
    Repaint();
}

void TForm1::FormPaint(TObject*) {
    // Before FormCreate and after FormClose there is no picture, so a paint then copies nothing.
    if (!Panorama) return;
    const std::int32_t height = ClientHeight();
    const std::int32_t width = ClientWidth();
    Canvas().CopyRect(ScrollRules::ClientRect(width, height), Panorama->Canvas(), Rules.SourceWindow(width, height));
}

void TForm1::FormClose(TObject*, TCloseAction&) { Panorama.reset(); }

void TForm1::Button2Click(TObject*) { Rules.Stop(*Timer1); }

void TForm1::Button1Click(TObject*) { Rules.ScrollLeft(*Timer1); }

void TForm1::Button3Click(TObject*) { Rules.ScrollRight(*Timer1); }
