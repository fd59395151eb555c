#pragma once

#include <string>
#include <string_view>

// The application's title when the program sets none: the program file's
// name (without its folder) cut at its first ".", its first letter in upper
// case and every letter after it in lower case.
std::string DefaultTitle(std::string_view programFileName);
