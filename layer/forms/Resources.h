#pragma once

#include <optional>
#include <span>
#include <string_view>

// Files embedded in the program when it is built (see panorama_embed_resources
// in this folder's CMakeLists.txt), found by name such as "TFORM1".
struct EmbeddedResource {
    std::string_view name;
    std::string_view bytes;
};

// Defined by the generated source of each program that uses the layer.
std::span<const EmbeddedResource> EmbeddedResources() noexcept;

std::optional<std::string_view> FindResource(std::string_view name) noexcept;
