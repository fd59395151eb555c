#pragma once

#include <string_view>

class TForm;

// Applies a form description (see FormDescription.h) to `form`: creates each
// component by its class name, owned by the form, stores it in the form's
// published field of the same name, sets each property through its class's
// published table and binds each event to the form's published handler of
// that name. A description naming an unknown class, property, value or
// handler throws EReadError "Error reading <component>.<property>: <reason>".
void ReadForm(TForm& form, std::string_view description);
