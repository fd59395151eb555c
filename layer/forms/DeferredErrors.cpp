/*
 * Queues an error for the event loop to show through Application; while one is pending, later ones
 * are dropped.
 */
#include "DeferredErrors.h"

#include "Application.h"

void DeferredErrors::ShowLater(TObject* sender, std::exception_ptr error) noexcept {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        &context_,
        [this, sender, error] {
            try {
                // Rethrown because HandleException shows the exception being handled.
                std::rethrow_exception(error);
            } catch (...) {
                Application->HandleException(sender);
            }
            pending_ = false;
        },
        Qt::QueuedConnection);
}
