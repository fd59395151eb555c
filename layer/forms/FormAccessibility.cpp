#include "FormAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "FormWindow.h"

namespace {

// A plain widget, even a top-level one, is given the role of a client area;
// a form's window is the program's window. Its name is the window's title.
QAccessibleInterface* FormWindowInterface(const QString&, QObject* object) {
    auto* window = dynamic_cast<FormWindow*>(object);
    if (window == nullptr) return nullptr;
    return new QAccessibleWidget(window, QAccessible::Window);  // the toolkit's cache owns and frees it
}

}  // namespace

void ExposeFormWindowsAsWindows() { QAccessible::installFactory(FormWindowInterface); }
