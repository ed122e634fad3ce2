// General stateless helpers shared by the program and the rule packages: lists, argument arrays, text and
// dates.
#pragma once

#include "common/EnumSet.h"
#include "common/Exceptions.h"
#include "common/unitStringList.h"
#include "script/runtime/Variant.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

//! The kind of value an argument entry holds.
enum TVarRecKind {
    vtInteger,    //!< VInteger
    vtBoolean,    //!< VBoolean
    vtChar,       //!< VChar
    vtExtended,   //!< VFloat
    vtString,     //!< VString (a short string)
    vtPointer,    //!< VPointer
    vtPChar,      //!< VString (a C string)
    vtObject,     //!< VPointer (an object)
    vtAnsiString, //!< VString
    vtCurrency,   //!< VFloat
    vtVariant     //!< VVariant
};

//! One entry of an argument array: a value tagged with its kind; texts and variants are held as copies.
struct TVarRec {
    TVarRecKind VType = vtInteger;  //!< which member holds the value
    std::int32_t VInteger = 0;      //!< vtInteger
    bool VBoolean = false;          //!< vtBoolean
    char VChar = 0;                 //!< vtChar
    double VFloat = 0;              //!< vtExtended, vtCurrency
    const void* VPointer = nullptr; //!< vtPointer, vtObject
    std::string VString;            //!< vtString, vtPChar, vtAnsiString
    Variant VVariant;               //!< vtVariant

    //! An integer entry.
    static TVarRec Integer(std::int32_t Value);
    //! A Boolean entry.
    static TVarRec Boolean(bool Value);
    //! A character entry.
    static TVarRec Char(char Value);
    //! A real entry.
    static TVarRec Extended(double Value);
    //! A string entry (vtAnsiString).
    static TVarRec String(std::string Value);
    //! A string entry of another string kind (vtString or vtPChar).
    static TVarRec String(TVarRecKind Kind, std::string Value);
    //! A pointer entry (vtPointer or vtObject).
    static TVarRec Pointer(const void* Value, TVarRecKind Kind = vtPointer);
    //! A currency entry.
    static TVarRec Currency(double Value);
    //! A variant entry.
    static TVarRec FromVariant(Variant Value);
};

//! A growable array of argument entries (an open argument list).
using TVarRecArray = std::vector<TVarRec>;

//! The options of MultiStringReplace.
enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = EnumSet<TReplaceFlag>;

//! The pattern arrays of MultiStringReplace differ in length.
VALDRIX_DECLARE_EXCEPTION(EMultiStringReplaceError, Exception);

//! Stateless helpers; never instantiated.
class UtilityFunctions {
public:
    UtilityFunctions() = delete;

    //! Frees every object of List from the last to the first, then empties it; nothing for null.
    template <class T> static void ClearAndFreeObjectList(std::vector<std::unique_ptr<T>>* List) {
        if (List == nullptr)
            return;
        for (auto It = List->rbegin(); It != List->rend(); ++It)
            It->reset();
        List->clear();
    }
    //! Removes line 0 (freeing its owned object) until List is empty; nothing for null.
    static void ClearAndFreeObjectList(TStringList* List);
    //! S with every character removed that is not a digit, an ASCII letter or "_".
    static std::string ConvertStrForName(std::string_view S);
    //! The elements of a variant array as text joined by ", "; nested arrays in parentheses.
    static std::string VariantArrayToStr(const Variant& V);
    //! The items of comma text S with one pair of surrounding quotes (' or ") removed and trailing blanks
    //! cut.
    static TStringList CopyAndRemoveQuotes(std::string_view S);
    //! One string entry per line of List.
    static TVarRecArray ConvertStringListToArrayOfConst(const TStringList& List);
    //! Unassigned for no line, a string for one line, else a zero-based array of strings.
    static Variant ConvertStringListToVariantArray(const TStringList& List);
    //! S trimmed, then PadChar put in front until it is Width long (a longer text is not cut).
    static std::string PadLeft(std::string_view S, int Width, char PadChar);
    //! Deletes the files that "RemoveLookups.txt" of Folder names (bare names only); returns the deleted
    //! names.
    static std::vector<std::string> ProcessMetadataRemovals(const std::filesystem::path& Folder);
    //! True when the process runs under a debugger.
    static bool RunningInIDEEnvironment();
    //! The last day of D's calendar month.
    static double GetLastDateOfMonth(double D);
    //! The July-to-June financial year of D as four digits ("1920").
    static std::string GetFinancialYearStr(double D);
    //! The calendar year in which D's financial year ends, as decimal text.
    static std::string GetFinancialYearOnly(double D);
    //! One character per pair of hexadecimal digits (upper-case "0"-"9", "A"-"F").
    static std::string HexToStr(std::string_view S);
    //! Each character as two upper-case hexadecimal digits.
    static std::string StrToHex(std::string_view S);
    //! Right-trims every line of List.
    static void RemoveTrailingSpaces(TStringList& List);
    //! A zero-based variant array with one element per argument entry; raises "invalid data type" for
    //! objects.
    static Variant ConvertArrayOfConstToVariant(const TVarRecArray& Args);
    //! One variant entry per element of a variant array, from the low bound to the high bound.
    static TVarRecArray ConvertVariantToArrayOfConst(const Variant& V);
    //! The first day of the month before D's month.
    static double GetFirstOfPreviousMonth(double D);
    //! The last day of the month before D's month.
    static double GetLastOfPreviousMonth(double D);
    //! The user's login name from the environment ("USERNAME", else "USER"); empty when neither is set.
    static std::string GetUserLogin();
};

//! S with OldPatterns[i] replaced by NewPatterns[i] in array order; raises EMultiStringReplaceError on
//! unequal arrays.
std::string MultiStringReplace(std::string_view S, const std::vector<std::string>& OldPatterns,
                               const std::vector<std::string>& NewPatterns, TReplaceFlags Flags);
//! S without the characters / ? < > \ : * | and the double quote.
std::string RemoveIllegalFolderChars(std::string_view S);
//! The month number 1..12 of an English short month name ("Jan".."Dec", any case), 0 when none.
int GetIntMonth(std::string_view S);
