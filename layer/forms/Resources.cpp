#include "Resources.h"

std::optional<std::string_view> FindResource(std::string_view name) noexcept {
    for (const EmbeddedResource& resource : EmbeddedResources()) {
        if (resource.name == name) return resource.bytes;
    }
    return std::nullopt;
}
