/*
 * Keeps one handler for the whole program, the last one installed, and terminates if a report
 * comes without one.
 */
#include "forms/detail/ReportCurrentException.h"

#include <exception>

namespace {

ExceptionHandler installedHandler = nullptr;

}  // namespace

void InstallExceptionHandler(ExceptionHandler handler) noexcept { installedHandler = handler; }

void ReportCurrentException(TObject* sender) noexcept {
    if (installedHandler == nullptr) std::terminate();  // no application object: see the header
    installedHandler(sender);
}
