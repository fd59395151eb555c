#include "forms/DescriptionValue.h"

#include <limits>

#include "base/Exceptions.h"

DescriptionValue DescriptionValue::Integer(std::int64_t value) {
    DescriptionValue result;
    result.kind_ = Kind::Integer;
    result.integer_ = value;
    return result;
}

DescriptionValue DescriptionValue::String(std::string text) {
    DescriptionValue result;
    result.kind_ = Kind::String;
    result.text_ = std::move(text);
    return result;
}

DescriptionValue DescriptionValue::Identifier(std::string name) {
    DescriptionValue result;
    result.kind_ = Kind::Identifier;
    result.text_ = std::move(name);
    return result;
}

DescriptionValue DescriptionValue::Set(std::vector<std::string> members) {
    DescriptionValue result;
    result.kind_ = Kind::Set;
    result.members_ = std::move(members);
    return result;
}

void DescriptionValue::ThrowInvalid() { throw EReadError("Invalid property value"); }

// The value is held in 64 bits so that one out of range is refused, not wrapped: -2147483648
// passes, 2147483648 throws.
std::int32_t DescriptionValue::AsInt32() const {
    if (kind_ != Kind::Integer || integer_ < std::numeric_limits<std::int32_t>::min() ||
        integer_ > std::numeric_limits<std::int32_t>::max()) {
        ThrowInvalid();
    }
    return static_cast<std::int32_t>(integer_);
}

// Strings and identifiers share text_, so only the kind tells the string 'True' from the
// identifier True. The reference lives as long as this value.
const std::string& DescriptionValue::AsString() const {
    if (kind_ != Kind::String) ThrowInvalid();
    return text_;
}

const std::string& DescriptionValue::AsIdentifier() const {
    if (kind_ != Kind::Identifier) ThrowInvalid();
    return text_;
}

// Letter case counts: "true" throws, as does a string or the integer 1.
bool DescriptionValue::AsBoolean() const { return AsOneOf<bool>({{"True", true}, {"False", false}}); }

// An empty set is valid and gives an empty list.
const std::vector<std::string>& DescriptionValue::AsSet() const {
    if (kind_ != Kind::Set) ThrowInvalid();
    return members_;
}
