#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The root of the layer's classes: what an event handler receives as its sender.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// A named part of the program that owns the components created on it: the
// application owns its forms, a form its buttons and timers. An owner frees
// what it owns, the last created first.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner) noexcept : owner_(owner) {}
    ~TComponent() override;

    TComponent* Owner() const noexcept { return owner_; }
    const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    std::size_t ComponentCount() const noexcept { return components_.size(); }
    TComponent& Components(std::size_t index) const { return *components_.at(index); }

    // Creates a component of class T owned by this one.
    template <class T, class... Arguments>
    T& CreateOwned(Arguments&&... arguments) {
        auto component = std::make_unique<T>(this, std::forward<Arguments>(arguments)...);
        T& created = *component;
        components_.push_back(std::move(component));
        return created;
    }

    // Frees one owned component; does nothing for a component owned elsewhere.
    void DestroyComponent(const TComponent& component) noexcept;
    void DestroyComponents() noexcept;

protected:
    // Told just before an owned component is freed.
    virtual void Removing(const TComponent&) noexcept {}
    // Forgets the owned components without freeing them: only for a process
    // that ends while they lie on a toolkit that can no longer free them.
    void ReleaseComponents() noexcept;

private:
    TComponent* owner_;
    std::string name_;
    std::vector<std::unique_ptr<TComponent>> components_;
};
