#pragma once

#include <string>

class QWidget;

// Shows `text` under `title` with the error icon and one OK button, and waits
// until it is pressed. Events go on being handled meanwhile. While `owner`
// (the main form's window, or none) is on screen, the box is a dialog of it.
void ShowErrorBox(const std::string& text, const std::string& title, const QWidget* owner);
