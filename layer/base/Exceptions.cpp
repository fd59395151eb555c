/*
 * Formats an EOSError's message at construction, because its Exception base takes only finished
 * text.
 */
#include "base/Exceptions.h"

#include <cstring>

namespace {

std::string SystemErrorMessage(int errorCode) {
    return "System Error.  Code: " + std::to_string(errorCode) + ".\n" + std::strerror(errorCode);
}

}  // namespace

EOSError::EOSError(int errorCode) : Exception(SystemErrorMessage(errorCode)), errorCode_(errorCode) {}
