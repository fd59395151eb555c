/*
 * Maps a class name, matched exactly and by case, to the functions that create such a component
 * and list its properties; an unknown name gives null.
 */
#include "forms/detail/ClassRegistry.h"

#include "forms/Button.h"
#include "forms/Timer.h"

namespace {

template <class T>
TComponent& Create(TComponent& owner) {
    return owner.CreateOwned<T>();
}

const ComponentClass registeredClasses[] = {
    {"TButton", &Create<TButton>, &TButton::Properties},
    {"TTimer", &Create<TTimer>, &TTimer::Properties},
};

}  // namespace

const ComponentClass* FindComponentClass(std::string_view name) noexcept {
    for (const ComponentClass& registered : registeredClasses) {
        if (registered.name == name) return &registered;
    }
    return nullptr;
}
