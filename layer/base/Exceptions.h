#pragma once

#include <exception>
#include <string>

// The layer's errors. Each carries the message a user is shown and the name
// of its class, which tools print as "ClassName: Message".
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EStreamError"; }
};

class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
    const char* ClassName() const noexcept override { return "EFOpenError"; }
};

class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
    const char* ClassName() const noexcept override { return "EReadError"; }
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EInvalidGraphic"; }
};

class EOutOfResources : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EOutOfResources"; }
};

// An error the operating system reported, with its error code (an errno value).
class EOSError : public Exception {
public:
    // "System Error.  Code: <code>.", a line break, and the system's text for the code.
    explicit EOSError(int errorCode);

    int ErrorCode() const noexcept { return errorCode_; }
    const char* ClassName() const noexcept override { return "EOSError"; }

private:
    int errorCode_;
};
