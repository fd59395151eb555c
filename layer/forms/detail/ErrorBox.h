#pragma once

#include <string>

// Shows `text` under `title` with the error icon and one OK button, and waits
// until it is pressed. Events go on being handled meanwhile.
void ShowErrorBox(const std::string& text, const std::string& title);
