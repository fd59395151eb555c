#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

// Has screen readers meet every toolkit window of class Window (a form's) as
// a window, a frame named by its title, not as a plain panel: the toolkit
// gives a plain widget, even a top-level one, the role of a client area.
// Installs once however often it is called.
template <class Window>
void ExposeAsWindows() {
    QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
        auto* window = dynamic_cast<Window*>(object);
        if (window == nullptr) return nullptr;
        return new QAccessibleWidget(window, QAccessible::Window);  // the toolkit's cache owns and frees it
    });
}
