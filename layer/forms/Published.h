#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Events.h"

class TComponent;
class TForm;

// One value of a form description: an integer, a string, an identifier
// (True, clBtnFace, a handler's name) or a set of identifiers. Reading it as
// the wrong kind throws EReadError "Invalid property value".
class DescriptionValue {
public:
    enum class Kind { Integer, String, Identifier, Set };

    static DescriptionValue Integer(std::int64_t value);
    static DescriptionValue String(std::string text);
    static DescriptionValue Identifier(std::string name);
    static DescriptionValue Set(std::vector<std::string> members);

    Kind Type() const noexcept { return kind_; }
    std::int32_t AsInt32() const;
    const std::string& AsString() const;
    const std::string& AsIdentifier() const;
    bool AsBoolean() const;
    const std::vector<std::string>& AsSet() const;

    // The identifier's value among `names`, e.g. {{"poScreenCenter", ...}}.
    template <class T>
    T AsOneOf(std::initializer_list<std::pair<std::string_view, T>> names) const {
        for (const auto& [name, value] : names) {
            if (name == AsIdentifier()) return value;
        }
        ThrowInvalid();
    }

    [[noreturn]] static void ThrowInvalid();

private:
    Kind kind_ = Kind::Integer;
    std::int64_t integer_ = 0;
    std::string text_;
    std::vector<std::string> members_;
};

// A property that a class publishes to form descriptions, by name.
struct PublishedProperty {
    std::string_view name;
    std::function<void(TComponent& target, const DescriptionValue& value, TForm& root)> assign;
};

// A property of class T, set from its value.
template <class T>
PublishedProperty Property(std::string_view name, std::function<void(T&, const DescriptionValue&)> assign) {
    return {name, [assign = std::move(assign)](TComponent& target, const DescriptionValue& value, TForm&) {
                assign(static_cast<T&>(target), value);
            }};
}

// The handler of the root form's class that a description names for an event.
TNotifyEvent FindNotifyHandler(TForm& root, const DescriptionValue& name);
TCloseEvent FindCloseHandler(TForm& root, const DescriptionValue& name);

template <class T>
PublishedProperty NotifyEvent(std::string_view name, std::function<void(T&, TNotifyEvent)> assign) {
    return {name, [assign = std::move(assign)](TComponent& target, const DescriptionValue& value, TForm& root) {
                assign(static_cast<T&>(target), FindNotifyHandler(root, value));
            }};
}

template <class T>
PublishedProperty CloseEvent(std::string_view name, std::function<void(T&, TCloseEvent)> assign) {
    return {name, [assign = std::move(assign)](TComponent& target, const DescriptionValue& value, TForm& root) {
                assign(static_cast<T&>(target), FindCloseHandler(root, value));
            }};
}

// A form class's published component field: false when the component does not fit it.
struct PublishedField {
    std::string_view name;
    std::function<bool(TForm& form, TComponent& component)> assign;
};

// A form class's published handler, bound to one form; only the binder of its kind is set.
struct PublishedMethod {
    std::string_view name;
    std::function<TNotifyEvent(TForm& form)> bindNotify;
    std::function<TCloseEvent(TForm& form)> bindClose;
};

struct PublishedMembers {
    std::string_view className;
    std::vector<PublishedField> fields;
    std::vector<PublishedMethod> methods;

    const PublishedField* FindField(std::string_view name) const;
    const PublishedMethod* FindMethod(std::string_view name) const;
};

template <class Form, class Component>
PublishedField Field(std::string_view name, Component* Form::*field) {
    return {name, [field](TForm& form, TComponent& component) {
                auto* fitting = dynamic_cast<Component*>(&component);
                if (fitting == nullptr) return false;
                static_cast<Form&>(form).*field = fitting;
                return true;
            }};
}

template <class Form>
PublishedMethod Method(std::string_view name, void (Form::*handler)(TObject*)) {
    return {name,
            [handler](TForm& form) {
                return TNotifyEvent(
                    [&self = static_cast<Form&>(form), handler](TObject* sender) { (self.*handler)(sender); });
            },
            {}};
}

template <class Form>
PublishedMethod Method(std::string_view name, void (Form::*handler)(TObject*, TCloseAction&)) {
    return {name, {}, [handler](TForm& form) {
                return TCloseEvent([&self = static_cast<Form&>(form), handler](TObject* sender, TCloseAction& action) {
                    (self.*handler)(sender, action);
                });
            }};
}
