#pragma once

#include <span>
#include <string_view>

#include "forms/Component.h"
#include "forms/Published.h"

// A class of component that form descriptions may create by name.
struct ComponentClass {
    std::string_view name;
    TComponent& (*create)(TComponent& owner);
    std::span<const PublishedProperty> (*properties)();
};

// The registered class of that name, or none.
const ComponentClass* FindComponentClass(std::string_view name) noexcept;
