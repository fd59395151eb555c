/*
 * Builds a form from its textual description: the text is parsed into a tree, the root's class is
 * checked, and names and property values are then applied to the form and to a new component for
 * each child. Published tables turn the names into fields, setters and handlers. A mismatch with
 * those tables throws EReadError and ends the reading, leaving in place whatever was already
 * assigned.
 */
#include "forms/detail/FormReader.h"

#include <algorithm>
#include <set>
#include <string>

#include "base/Exceptions.h"
#include "forms/detail/ClassRegistry.h"
#include "forms/detail/FormDescription.h"

namespace {

class Reader {
public:
    Reader(TComponent& root, const PublishedMembers& members, std::span<const PublishedProperty> properties)
        : root_(root), members_(members), properties_(properties), handlers_(root, members) {}

    void ReadRoot(const DescribedComponent& described) {
        if (described.className != members_.className) {
            Fail(described.name, described.line,
                 "the description is of class " + described.className + ", the form of class " +
                     std::string(members_.className));
        }
        // Set before any child is read, since ReadChild compares each child's name with it.
        root_.SetName(described.name);
        AssignProperties(root_, properties_, described);
        for (const DescribedComponent& child : described.children) ReadChild(child);
    }

private:
    // Names the line too, for whoever edits the description.
    [[noreturn]] static void Fail(const std::string& where, int line, const std::string& what) {
        throw EReadError("Error reading " + where + ", line " + std::to_string(line) + ": " + what);
    }

    void ReadChild(const DescribedComponent& described) {
        const ComponentClass* componentClass = FindComponentClass(described.className);
        if (componentClass == nullptr)
            Fail(described.name, described.line, "Class " + described.className + " not found");
        if (!described.children.empty()) {
            Fail(described.name, described.line,
                 "a " + described.className + " cannot hold " + described.children.front().name);
        }
        // The set holds the children's names only, so the root's is compared separately. Insertion
        // fails on a duplicate: a second Button1 throws before a component is created for it.
        if (!names_.insert(described.name).second || described.name == root_.Name()) {
            Fail(described.name, described.line, "A component named " + described.name + " already exists");
        }
        TComponent& component = componentClass->create(root_);
        component.SetName(described.name);
        // A component needs no published field; only a field that exists and does not fit the
        // component is an error.
        if (const PublishedField* field = members_.FindField(described.name)) {
            if (!field->assign(root_, component)) {
                Fail(described.name, described.line,
                     "Field " + described.name + " does not hold a " + described.className);
            }
        }
        AssignProperties(component, componentClass->properties(), described);
    }

    void AssignProperties(TComponent& target, std::span<const PublishedProperty> properties,
                          const DescribedComponent& described) {
        for (const DescribedProperty& property : described.properties) {
            const std::string where = described.name + "." + property.name;
            // The match is exact, so case matters, and the first row of that name wins.
            const auto found = std::find_if(properties.begin(), properties.end(),
                                            [&](const PublishedProperty& p) { return p.name == property.name; });
            if (found == properties.end()) Fail(where, property.line, "Property " + property.name + " does not exist");
            try {
                found->assign(target, property.value, handlers_);
            } catch (const Exception& error) {
                Fail(where, property.line, error.Message());
            }
        }
    }

    TComponent& root_;
    const PublishedMembers& members_;
    std::span<const PublishedProperty> properties_;
    const FormHandlers handlers_;
    std::set<std::string> names_;
};

}  // namespace

void ReadForm(TComponent& form, const PublishedMembers& members, std::span<const PublishedProperty> properties,
              std::string_view description) {
    // Parsing finishes before ReadRoot begins, so a description that fails to parse leaves the
    // form untouched.
    Reader(form, members, properties).ReadRoot(ParseFormDescription(description));
}
