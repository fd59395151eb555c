// The viewer whose first tick fails: "Лева!" starts the ticks and the first
// one throws, so that the error box opens while the window is on screen, as
// it would for an error in a tick of the viewer itself.
#include <utility>

#include "Unit1.h"
#include "forms/Application.h"

int main() {
    try {
        Application->Initialize();
        Application->SetTitle("Panorama");
        Application->CreateForm(Form1);
        Form1->Timer1->SetOnTimer([thrown = false](TObject*) mutable {
            if (!std::exchange(thrown, true)) throw EReadError("Stream read error");
        });
        Application->Run();
    } catch (...) {
        Application->HandleException(Application);
    }
    return 0;
}
