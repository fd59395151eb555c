/*
 * Frees owned components one at a time, each announced to Removing and taken off the list before
 * its destructor runs.
 */
#include "forms/Component.h"

#include <algorithm>

// The derived part is already gone here, so Removing runs as the empty base version, not an
// override.
TComponent::~TComponent() { DestroyComponents(); }

void TComponent::DestroyComponent(const TComponent& component) noexcept {
    const auto found = std::find_if(components_.begin(), components_.end(),
                                    [&](const auto& owned) { return owned.get() == &component; });
    if (found == components_.end()) return;
    // Leave the list before the destructor runs, so that nothing it does finds a half-destroyed component.
    Removing(component);
    std::unique_ptr<TComponent> leaving = std::move(*found);
    components_.erase(found);
}

void TComponent::DestroyComponents() noexcept {
    // Tests the list afresh each round, as a destructor may itself take components off it.
    while (!components_.empty()) {
        Removing(*components_.back());
        std::unique_ptr<TComponent> leaving = std::move(components_.back());
        components_.pop_back();
    }
}

void TComponent::ReleaseComponents() noexcept {
    for (std::unique_ptr<TComponent>& component : components_) (void)component.release();
    components_.clear();
}
