#pragma once

class TObject;

// The one door from the layer up to the application: shows the exception
// being handled, raised on behalf of `sender`, as the application shows every
// error. Call it only inside a catch block.
void ReportCurrentException(TObject* sender) noexcept;

// The application object installs the handler behind that door as it is
// made, so that the controls, forms and timers below it reach it without
// knowing it. Only the toolkit that the application starts calls the code
// whose errors come here, so a handler is always there by then.
using ExceptionHandler = void (*)(TObject* sender) noexcept;
void InstallExceptionHandler(ExceptionHandler handler) noexcept;
