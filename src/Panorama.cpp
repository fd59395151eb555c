/*
 * Runs the application around Form1, handing it any exception that escapes.
 */
#include "Unit1.h"
#include "forms/Application.h"

int main() {
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (...) {
        Application->HandleException(Application);
    }
    // Also reached after a handled exception.
    return 0;
}
