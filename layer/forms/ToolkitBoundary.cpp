/*
 * Queues a caught error to be shown from the event loop, dropping others that arrive while one
 * waits.
 */
#include "forms/detail/ToolkitBoundary.h"

#include <QObject>

void DeferredErrors::ShowLater(TObject* sender, std::exception_ptr error) noexcept {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        &context_,
        [this, sender, error] {
            CallFromToolkit(sender, [&error] { std::rethrow_exception(error); });
            // Cleared only after the report returns, so errors arriving during it are dropped too.
            pending_ = false;
        },
        Qt::QueuedConnection);
}
