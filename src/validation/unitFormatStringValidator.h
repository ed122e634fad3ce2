// Format strings of field values ("DDMMCCYY", "HHNN", "N"): part validators, parsed formats and their cache.
#pragma once

#include "common/Exceptions.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

//! A format string holds a part that the format language does not know.
VALDRIX_DECLARE_EXCEPTION(EFormatStringError, Exception);

//! What one part validator found in a value.
struct TPartValidation {
    bool Valid = false; //!< the part matches
    int PartValue = -1; //!< the part's number (day, month, year, hour, minute, numeric parts); -1 otherwise
};

//! One part of a format string: a stretch of the value that must hold a day, a month, a digit, ...
class TCustomPartValidator {
public:
    //! A part at Start (1-based) of width Length (0: the whole value).
    TCustomPartValidator(int Start, int Length) : FStart(Start), FLength(Length) {}
    virtual ~TCustomPartValidator() = default;
    TCustomPartValidator(const TCustomPartValidator&) = delete;
    TCustomPartValidator& operator=(const TCustomPartValidator&) = delete;

    //! Whether Value holds this part, and the part's number.
    virtual TPartValidation Validate(std::string_view Value) const = 0;
    //! The 1-based position of the part in the value.
    int Start() const noexcept { return FStart; }
    //! The width of the part; 0 means the whole value.
    int Length() const noexcept { return FLength; }

protected:
    //! The text at Start of width Length (the whole value for width 0), shorter or empty past the value's
    //! end.
    std::string_view PartText(std::string_view Value) const noexcept;

private:
    int FStart;
    int FLength;
};

//! A day of the month, 1..31.
class TDayPartValidator : public TCustomPartValidator {
public:
    using TCustomPartValidator::TCustomPartValidator;
    TPartValidation Validate(std::string_view Value) const override;
};

//! A month, 1..12.
class TMonthPartValidator : public TCustomPartValidator {
public:
    using TCustomPartValidator::TCustomPartValidator;
    TPartValidation Validate(std::string_view Value) const override;
};

//! A year: 1800..2099 for four characters, any number from 0 for another width.
class TYearPartValidator : public TCustomPartValidator {
public:
    using TCustomPartValidator::TCustomPartValidator;
    TPartValidation Validate(std::string_view Value) const override;
};

//! An hour, 0..23.
class THourPartValidator : public TCustomPartValidator {
public:
    using TCustomPartValidator::TCustomPartValidator;
    TPartValidation Validate(std::string_view Value) const override;
};

//! A minute, 0..59.
class TMinutePartValidator : public TCustomPartValidator {
public:
    using TCustomPartValidator::TCustomPartValidator;
    TPartValidation Validate(std::string_view Value) const override;
};

//! A 32-bit integer: leading blanks, an optional sign and digits.
class TNumericPartValidator : public TCustomPartValidator {
public:
    using TCustomPartValidator::TCustomPartValidator;
    TPartValidation Validate(std::string_view Value) const override;
};

//! One character that is a blank or a digit.
class TDigitPartValidator : public TCustomPartValidator {
public:
    using TCustomPartValidator::TCustomPartValidator;
    TPartValidation Validate(std::string_view Value) const override;
};

//! One character that is a digit or an ASCII letter.
class TAlphaPartValidator : public TCustomPartValidator {
public:
    using TCustomPartValidator::TCustomPartValidator;
    TPartValidation Validate(std::string_view Value) const override;
};

//! A literal text that the value must hold exactly (case-sensitive).
class TCustomCharPartValidator : public TCustomPartValidator {
public:
    //! A literal Text at Start compared over Length characters.
    TCustomCharPartValidator(int Start, int Length, std::string Text)
        : TCustomPartValidator(Start, Length), FText(std::move(Text)) {}
    TPartValidation Validate(std::string_view Value) const override;
    //! The literal text.
    const std::string& Text() const noexcept { return FText; }

private:
    std::string FText;
};

//! What a format string describes, and so what a matching value converts to.
enum TFormatStringKind : int {
    fskNone = 0,      //!< nothing is converted
    fskNumber = 1,    //!< an integer
    fskDayMonth = 2,  //!< a date in the current year
    fskYearMonth = 3, //!< the first day of a month
    fskDate = 4,      //!< a full date
    fskTime = 5       //!< a time of day
};

//! The outcome of matching one value against a format string.
struct TFormatValidation {
    bool Valid = false;        //!< the value matches the format (and names an existing date)
    int NumberValue = 0;       //!< the number of a number format
    double ConvertedValue = 0; //!< the date-time of a date or time format (days since 1899-12-30)
    //! True when the value matched.
    explicit operator bool() const noexcept { return Valid; }
};

//! A parsed format string: its parts in order, and the kind of value it describes. Immutable once made.
class TFormatStringValidator {
public:
    //! Parses FormatString; raises EFormatStringError "Unknown format string part %s in %s".
    explicit TFormatStringValidator(std::string FormatString);
    ~TFormatStringValidator();
    TFormatStringValidator(const TFormatStringValidator&) = delete;
    TFormatStringValidator& operator=(const TFormatStringValidator&) = delete;

    //! Whether Value matches the format, with its converted number or date-time.
    TFormatValidation Validate(std::string_view Value) const;

    //! The format string as given.
    const std::string& FormatString() const noexcept { return FFormatString; }
    //! What the format describes.
    TFormatStringKind Kind() const noexcept { return FKind; }
    //! The parts in the order of the format string.
    const std::vector<std::unique_ptr<TCustomPartValidator>>& Parts() const noexcept { return FParts; }
    //! The day part (the last one when there are several); null when none.
    const TCustomPartValidator* DayPart() const noexcept { return FDayPart; }
    //! The month part; null when none.
    const TCustomPartValidator* MonthPart() const noexcept { return FMonthPart; }
    //! The year part; null when none.
    const TCustomPartValidator* YearPart() const noexcept { return FYearPart; }
    //! The hour part; null when none.
    const TCustomPartValidator* HourPart() const noexcept { return FHourPart; }
    //! The minute part; null when none.
    const TCustomPartValidator* MinutePart() const noexcept { return FMinutePart; }

private:
    //! How one part is checked, decided when the format is parsed.
    enum class TStepKind : unsigned char { Range, Number, Digit, Alpha, Literal };
    //! Where a part's number goes.
    enum class TTarget : unsigned char { Day, Month, Year, Hour, Minute, Number };
    //! One part as Check runs it: what its validator does, without a call through it.
    struct TStep {
        TStepKind Kind = TStepKind::Number;
        TTarget Target = TTarget::Number;
        int Start = 1;                     // 1-based position
        int Length = 0;                    // width; 0 for the whole value
        int Low = 0;                       // the range of a Range part
        int High = 0;                      //
        const std::string* Text = nullptr; // the text of a Literal part (its validator's)
    };

    //! A format that Check reads without its steps when the value's parts are all digits.
    enum class TFastForm : unsigned char { None, DayMonthYear, YearMonthDay, HourMinute };

    void Parse();
    void MakeSteps();
    TFormatValidation Check(std::string_view Value) const;
    //! Check for a value whose parts of a fast form are all digits; false (with nothing decided) otherwise.
    bool CheckDigits(std::string_view Value, TFormatValidation& Result) const noexcept;
    template <class TPart> TPart* AddPart(int Start, int Length);

    std::string FFormatString;
    const TCustomPartValidator* FDayPart = nullptr;
    const TCustomPartValidator* FMonthPart = nullptr;
    const TCustomPartValidator* FYearPart = nullptr;
    const TCustomPartValidator* FHourPart = nullptr;
    const TCustomPartValidator* FMinutePart = nullptr;
    std::vector<std::unique_ptr<TCustomPartValidator>> FParts;
    std::vector<TStep> FSteps; // FParts as Check runs them, in the same order
    TFormatStringKind FKind = fskNone;
    TFastForm FFast = TFastForm::None;
};

//! Parsed format strings by their exact text, each parsed once on first use and kept.
class TFormatStringValidators {
public:
    //! The validator of FormatString, parsing it on first use; raises EFormatStringError when it does not
    //! parse (nothing is kept then).
    const TFormatStringValidator& GetValidator(std::string_view FormatString);
    //! The number of validators kept.
    std::size_t Count() const noexcept { return FValidators.size(); }
    //! Frees every validator.
    void Clear() noexcept {
        FLastFormat = {};
        FLast = nullptr;
        FValidators.clear();
    }

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view S) const noexcept { return std::hash<std::string_view>{}(S); }
    };
    std::unordered_map<std::string, std::unique_ptr<TFormatStringValidator>, THash, std::equal_to<>>
        FValidators;
    // The validator asked for last, by its key in FValidators: rules ask for the same format many times in a
    // row.
    std::string_view FLastFormat;
    const TFormatStringValidator* FLast = nullptr;
};
