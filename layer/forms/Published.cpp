/*
 * Looks up published members by name for the code that reads form descriptions: a plain lookup
 * returns null for an unknown name, while FormHandlers turns that into an EReadError.
 */
#include "forms/Published.h"

#include <algorithm>

#include "base/Exceptions.h"

namespace {

template <class Member>
const Member* FindByName(const std::vector<Member>& members, std::string_view name) {
    const auto found = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.name == name; });
    // Points into the vector, so it holds only while that vector is neither changed nor destroyed.
    return found == members.end() ? nullptr : &*found;
}

}  // namespace

std::vector<PublishedProperty> PublishedTable(std::span<const PublishedProperty> inherited,
                                              std::initializer_list<PublishedProperty> own) {
    // Inherited rows come first, so a search from the front meets them before the class's own.
    std::vector<PublishedProperty> table(inherited.begin(), inherited.end());
    table.insert(table.end(), own);
    return table;
}

const PublishedField* PublishedMembers::FindField(std::string_view name) const { return FindByName(fields, name); }

const PublishedMethod* PublishedMembers::FindMethod(std::string_view name) const { return FindByName(methods, name); }

const PublishedMethod& FormHandlers::FindMethod(const DescriptionValue& name) const {
    const PublishedMethod* method = members_.FindMethod(name.AsIdentifier());
    if (method == nullptr) throw EReadError("Handler " + name.AsIdentifier() + " not found");
    return *method;
}

void FormHandlers::ThrowUnfitting(const DescriptionValue& name) {
    throw EReadError("Handler " + name.AsIdentifier() + " does not fit this event");
}
