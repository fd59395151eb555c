#pragma once

#include <string>

class TForm;

// Shows `text` under `title` with the error icon and one OK button, and waits
// until it is pressed. Events go on being handled meanwhile. While `over`
// (the main form, or none) is on screen, the box is a dialog of its window.
void ShowErrorBox(const std::string& text, const std::string& title, const TForm* over);
