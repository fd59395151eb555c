#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forms/DescriptionValue.h"

// A form description in the standard text form, parsed but not yet applied:
//
//   object Form1: TForm1
//     Caption = 'Form1'          (strings may mix 'quoted' parts and #code units)
//     Font.Style = []            (dotted names set a part of a property)
//     object Button1: TButton
//       Left = 0
//     end
//   end
struct DescribedProperty {
    std::string name;
    DescriptionValue value;
    int line = 0;
};

struct DescribedComponent {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<DescribedProperty> properties;
    std::vector<DescribedComponent> children;
};

// Throws EReadError naming the line for text that does not follow the form.
DescribedComponent ParseFormDescription(std::string_view text);
