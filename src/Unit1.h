#pragma once

#include <cstdint>
#include <memory>

#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/Timer.h"
#include "graphics/Bitmap.h"

// The main window: three buttons that scroll the panorama and a tick timer.
// Its layout, captions and event bindings are in its description, Unit1.dfm.
class TForm1 : public TForm {
public:  // published
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;
    TTimer* Timer1 = nullptr;
    void FormCreate(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void FormPaint(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Button2Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button3Click(TObject* Sender);

public:
    explicit TForm1(TComponent* Owner);
    const PublishedMembers& Published() const override;
};

extern TForm1* Form1;

// The view state: the picture column at the client area's left edge, and the
// pixels it moves per tick.
extern std::int32_t PanOffset;
extern std::int32_t PanStep;

// The picture, from the window's creation to its close.
extern std::unique_ptr<TBitmap> Panorama;
