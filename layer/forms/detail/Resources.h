#pragma once

#include <optional>
#include <string>
#include <string_view>

// The bytes of the program's resource `name`, such as "TFORM1", or none. A
// program's resources are files it adds to the toolkit's resource system at
// build time under the prefix /resources, each named by its alias:
//
//   set_source_files_properties(Panorama.ico PROPERTIES QT_RESOURCE_ALIAS MAINICON)
//   qt_add_resources(<target> <name> PREFIX /resources FILES Panorama.ico)
//
// Form descriptions go in through add_form_descriptions (CMakeLists.txt
// beside this folder), which names each after its form's class.
std::optional<std::string> FindResource(std::string_view name);
