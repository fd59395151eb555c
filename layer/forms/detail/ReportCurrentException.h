#pragma once

class TObject;

// The one door from the layer up to the application: shows the exception
// being handled, raised on behalf of `sender`, as the application shows every
// error. Call it only inside a catch block. It is defined with the
// application object (Application.cpp), whose unit includes the forms' and
// so cannot be included by them.
void ReportCurrentException(TObject* sender) noexcept;
