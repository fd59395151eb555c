#include "Published.h"

#include <algorithm>
#include <limits>

#include "Exceptions.h"
#include "Form.h"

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

std::int32_t DescriptionValue::AsInt32() const {
    if (kind_ != Kind::Integer || integer_ < std::numeric_limits<std::int32_t>::min() ||
        integer_ > std::numeric_limits<std::int32_t>::max()) {
        ThrowInvalid();
    }
    return static_cast<std::int32_t>(integer_);
}

const std::string& DescriptionValue::AsString() const {
    if (kind_ != Kind::String) ThrowInvalid();
    return text_;
}

const std::string& DescriptionValue::AsIdentifier() const {
    if (kind_ != Kind::Identifier) ThrowInvalid();
    return text_;
}

bool DescriptionValue::AsBoolean() const { return AsOneOf<bool>({{"True", true}, {"False", false}}); }

const std::vector<std::string>& DescriptionValue::AsSet() const {
    if (kind_ != Kind::Set) ThrowInvalid();
    return members_;
}

namespace {

template <class Member>
const Member* FindByName(const std::vector<Member>& members, std::string_view name) {
    const auto found = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.name == name; });
    return found == members.end() ? nullptr : &*found;
}

const PublishedMethod& FindHandler(TForm& root, const DescriptionValue& name) {
    const PublishedMethod* method = root.Published().FindMethod(name.AsIdentifier());
    if (method == nullptr) throw EReadError("Handler " + name.AsIdentifier() + " not found");
    return *method;
}

[[noreturn]] void ThrowUnfitting(const DescriptionValue& name) {
    throw EReadError("Handler " + name.AsIdentifier() + " does not fit this event");
}

}  // namespace

const PublishedField* PublishedMembers::FindField(std::string_view name) const { return FindByName(fields, name); }

const PublishedMethod* PublishedMembers::FindMethod(std::string_view name) const { return FindByName(methods, name); }

TNotifyEvent FindNotifyHandler(TForm& root, const DescriptionValue& name) {
    const PublishedMethod& method = FindHandler(root, name);
    if (!method.bindNotify) ThrowUnfitting(name);
    return method.bindNotify(root);
}

TCloseEvent FindCloseHandler(TForm& root, const DescriptionValue& name) {
    const PublishedMethod& method = FindHandler(root, name);
    if (!method.bindClose) ThrowUnfitting(name);
    return method.bindClose(root);
}
