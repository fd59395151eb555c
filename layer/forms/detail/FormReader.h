#pragma once

#include <span>
#include <string_view>

#include "forms/Component.h"
#include "forms/Published.h"

// Applies a form description (FormDescription.h) to `form`: each component
// made by class name into the published field of its name, each property set
// and event bound through the published tables. Anything unknown throws
// EReadError "Error reading <component>.<property>, line <n>: <reason>".
void ReadForm(TComponent& form, const PublishedMembers& members, std::span<const PublishedProperty> properties,
              std::string_view description);

// The same for a form of class Form, with what it publishes.
template <class Form>
void ReadForm(Form& form, std::string_view description) {
    ReadForm(form, form.Published(), Form::Properties(), description);
}
