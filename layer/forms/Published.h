#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "forms/DescriptionValue.h"
#include "forms/Events.h"

class TComponent;

// What a class publishes to form descriptions, in a table beside the class
// of one line per member, such as IntProperty<TForm>("Left", &TForm::SetLeft);
// a form class lists its component fields and handlers with PUBLISHED.

// How a published handler is bound to one form; the handler's kind is its signature.
template <class Handler>
using HandlerBinder = std::function<Handler(TComponent& form)>;

// A data member of class T that holds a V, as &TForm1::Button1.
template <class T, class V>
using MemberField = V T::*;

// A form class's published handler.
struct PublishedMethod {
    std::string_view name;
    std::variant<HandlerBinder<TNotifyEvent>, HandlerBinder<TCloseEvent>> bind;
};

// A form class's published component field: false when the component does not fit it.
struct PublishedField {
    std::string_view name;
    std::function<bool(TComponent& form, TComponent& component)> assign;
};

struct PublishedMembers {
    std::string_view className;
    std::vector<PublishedField> fields;
    std::vector<PublishedMethod> methods;

    const PublishedField* FindField(std::string_view name) const;
    const PublishedMethod* FindMethod(std::string_view name) const;
};

// The handlers of the form that a description is read into, which its events name.
class FormHandlers {
public:
    FormHandlers(TComponent& form, const PublishedMembers& members) noexcept : form_(form), members_(members) {}

    // The handler that `name` names, bound to the form. Throws EReadError when
    // there is none of that name, or it does not fit this kind of event.
    template <class Handler>
    Handler Find(const DescriptionValue& name) const {
        const auto* bind = std::get_if<HandlerBinder<Handler>>(&FindMethod(name).bind);
        if (bind == nullptr) ThrowUnfitting(name);
        return (*bind)(form_);
    }

private:
    const PublishedMethod& FindMethod(const DescriptionValue& name) const;
    [[noreturn]] static void ThrowUnfitting(const DescriptionValue& name);

    TComponent& form_;
    const PublishedMembers& members_;
};

// A property that a class publishes to form descriptions, by name.
struct PublishedProperty {
    std::string_view name;
    std::function<void(TComponent& target, const DescriptionValue& value, const FormHandlers& handlers)> assign;
};

// A class's table: the rows of the class it derives from, then its own.
std::vector<PublishedProperty> PublishedTable(std::span<const PublishedProperty> inherited,
                                              std::initializer_list<PublishedProperty> own);

namespace published_detail {

// The type that a setter takes or a field holds.
template <class T, class V>
std::remove_cvref_t<V> MemberValue(void (T::*setter)(V));
template <class T, class V>
V MemberValue(MemberField<T, V> field);
template <class Member>
using MemberValueType = decltype(MemberValue(std::declval<Member>()));

// Stores `value` through a setter (&TForm::SetLeft), into a field
// (&TForm::Scaled), or through a function of the target and the value.
template <class T, class Member, class Value>
void Store(T& target, const Member& member, Value&& value) {
    if constexpr (std::is_member_object_pointer_v<Member>) {
        target.*member = std::forward<Value>(value);
    } else {
        std::invoke(member, target, std::forward<Value>(value));
    }
}

}  // namespace published_detail

// A property of class T: `read` takes its value from the description (a
// function, or a reader such as &DescriptionValue::AsInt32) and `member`
// stores it (a setter, a field, or a function of the T and the value).
template <class T, class Member, class Read>
PublishedProperty Property(std::string_view name, Member member, Read read) {
    return {name, [member, read](TComponent& target, const DescriptionValue& value, const FormHandlers&) {
                published_detail::Store(static_cast<T&>(target), member, std::invoke(read, value));
            }};
}

template <class T, class Member>
PublishedProperty IntProperty(std::string_view name, Member member) {
    return Property<T>(name, member, &DescriptionValue::AsInt32);
}

// Left, Top, Width and Height, through T's setters of those names.
template <class T>
std::array<PublishedProperty, 4> BoundsProperties() {
    return {IntProperty<T>("Left", &T::SetLeft), IntProperty<T>("Top", &T::SetTop),
            IntProperty<T>("Width", &T::SetWidth), IntProperty<T>("Height", &T::SetHeight)};
}

template <class T, class Member>
PublishedProperty StringProperty(std::string_view name, Member member) {
    return Property<T>(name, member, &DescriptionValue::AsString);
}

// True or False.
template <class T, class Member>
PublishedProperty BoolProperty(std::string_view name, Member member) {
    return Property<T>(name, member, &DescriptionValue::AsBoolean);
}

// One of the identifiers in `names`.
template <class T, class Member>
PublishedProperty EnumProperty(std::string_view name, Member member,
                               ValueNames<published_detail::MemberValueType<Member>> names) {
    using Value = published_detail::MemberValueType<Member>;
    return Property<T>(name, member, [names = std::vector(names)](const DescriptionValue& value) {
        return value.AsOneOf(std::span<const std::pair<std::string_view, Value>>(names));
    });
}

// An event, bound to the form's handler that the description names; the
// handler's kind (TNotifyEvent, TCloseEvent) is that of `member`.
template <class T, class Member>
PublishedProperty EventProperty(std::string_view name, Member member) {
    using Handler = published_detail::MemberValueType<Member>;
    return {name, [member](TComponent& target, const DescriptionValue& value, const FormHandlers& handlers) {
                published_detail::Store(static_cast<T&>(target), member, handlers.Find<Handler>(value));
            }};
}

template <class Form, class Component>
PublishedField PublishedMember(std::string_view name, MemberField<Form, Component*> field) {
    return {name, [field](TComponent& form, TComponent& component) {
                auto* fitting = dynamic_cast<Component*>(&component);
                if (fitting == nullptr) return false;
                static_cast<Form&>(form).*field = fitting;
                return true;
            }};
}

template <class Form, class... Arguments>
PublishedMethod PublishedMember(std::string_view name, void (Form::*handler)(TObject*, Arguments...)) {
    using Handler = std::function<void(TObject*, Arguments...)>;
    return {name, HandlerBinder<Handler>([handler](TComponent& form) {
                return Handler(std::bind_front(handler, &static_cast<Form&>(form)));
            })};
}

namespace published_detail {

// The template argument has the compiler check that `spelled` names a type.
template <class Class>
constexpr std::string_view ClassName(std::string_view spelled) noexcept {
    return spelled;
}

}  // namespace published_detail

// A form class's name, as its PublishedMembers give it and its description
// and resource name it: PUBLISHED_CLASS(TForm1) is "TForm1", made from the
// class's own token as PUBLISHED makes a member's name.
#define PUBLISHED_CLASS(Class) published_detail::ClassName<Class>(#Class)

// A form class's published field or handler, PUBLISHED(TForm1, Button1): its
// name from the same token as the pointer, since C++ cannot name a member from a pointer.
#define PUBLISHED(Class, member) PublishedMember<Class>(#member, &Class::member)
