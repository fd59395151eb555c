#pragma once

#include <optional>
#include <string>
#include <string_view>

// A program's resources: files that add_form_descriptions and
// add_program_icon (forms/CMakeLists.txt) add to the toolkit's resource
// system when the program is built, under the names these find them by.

// The name of form class `className`'s description: the class name in
// capitals, "TFORM1" for "TForm1", as CMake's string(TOUPPER) spells it.
std::string FormResourceName(std::string_view className);

// The bytes of the resource `name`, or none.
std::optional<std::string> FindResource(std::string_view name);

// The bytes of the program's icon, or none.
std::optional<std::string> FindProgramIcon();
