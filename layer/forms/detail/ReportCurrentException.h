#pragma once

class TObject;

// The one door from the layer up to the application: shows the exception
// being handled, raised on behalf of `sender`, as the application shows every
// error. Call it only inside a catch block. Defined beside TApplication.
void ReportCurrentException(TObject* sender) noexcept;
