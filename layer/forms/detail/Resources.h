#pragma once

#include <optional>
#include <string>
#include <string_view>

// The bytes of the program's resource `name`, such as "TFORM1", or none. A
// program's resources are files it adds to the toolkit's resource system at
// build time under the prefix /resources, each named by its alias:
//
//   set_source_files_properties(Unit1.dfm PROPERTIES QT_RESOURCE_ALIAS TFORM1)
//   qt_add_resources(<target> <name> PREFIX /resources FILES Unit1.dfm)
std::optional<std::string> FindResource(std::string_view name);
