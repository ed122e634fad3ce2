// The program's exception classes: a message and a class name that logs and findings show ("EConvertError").
#pragma once

#include <stdexcept>
#include <string>

//! Base of every error the system raises on purpose; what() is the message.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
    //! The message text.
    std::string Message() const { return what(); }
    //! The class name as the user sees it ("Exception", "EConvertError", ...).
    virtual const char* ClassName() const noexcept { return "Exception"; }
};

//! Declares an exception class NAME derived from BASE whose ClassName() is "NAME".
#define VALDRIX_DECLARE_EXCEPTION(NAME, BASE)                                                                     \
    class NAME : public BASE {                                                                                    \
    public:                                                                                                       \
        using BASE::BASE;                                                                                         \
        const char* ClassName() const noexcept override { return #NAME; }                                         \
    }

//! Text could not be converted to a number or a date.
VALDRIX_DECLARE_EXCEPTION(EConvertError, Exception);
//! A file could not be read or written.
VALDRIX_DECLARE_EXCEPTION(EInOutError, Exception);
//! A dataset operation failed.
VALDRIX_DECLARE_EXCEPTION(EDatabaseError, Exception);
//! An index or count was out of range.
VALDRIX_DECLARE_EXCEPTION(EListError, Exception);
