#pragma once

#include <span>
#include <string_view>

#include "forms/Component.h"
#include "forms/Published.h"

// Applies a form description (see FormDescription.h) to `form`: creates each
// component by its class name, owned by the form, stores it in the form's
// published field of the same name, sets each property through its class's
// published table and binds each event to the form's published handler of
// that name. A description naming an unknown class, property, value or
// handler throws EReadError "Error reading <component>.<property>, line <n>: <reason>",
// the line being that of the property, or of the component's "object".
// `members` are the form's published members, `properties` its class's table.
void ReadForm(TComponent& form, const PublishedMembers& members, std::span<const PublishedProperty> properties,
              std::string_view description);

// The same for a form of class Form, with what it publishes.
template <class Form>
void ReadForm(Form& form, std::string_view description) {
    ReadForm(form, form.Published(), Form::Properties(), description);
}
