#pragma once

#include <QWidget>
#include <memory>

// The toolkit's widget behind a control, of the control's own kind (a push
// button for TButton); the control owns it.
struct ControlWidget {
    std::unique_ptr<QWidget> widget;
};
