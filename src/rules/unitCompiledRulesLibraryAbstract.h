// The library object of an edit-rule package, the record fields a package reads, the package's exports and
// the record accessor's shared reads.
#pragma once

#include "common/Exceptions.h"
#include "common/unitLayoutLineSlot.h"
#include "script/runtime/Variant.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class TLogAbstractValdrix;
class TRules;

//! Version of the contract between the program and edit-rule packages; a package built for another is
//! refused. Raise the first factor whenever a class shared with the packages changes.
inline constexpr int cintRULES_LIBRARY_ABI_VERSION = 13 * 100000 + __GXX_ABI_VERSION;
//! Name of the export that makes the package's library object.
inline constexpr const char* cstrREGISTER_RULES_LIBRARY = "RegisterRulesLibrary";
//! Name of the export that gives the ABI version the package was built with.
inline constexpr const char* cstrRULES_LIBRARY_ABI_VERSION = "RulesLibraryABIVersion";
//! Name of the export that tells what the package was built from (TRulesLibraryIdentity).
inline constexpr const char* cstrRULES_LIBRARY_IDENTITY = "RulesLibraryIdentity";

//! A rule read a field that the dataset of its record type does not have, or read it with no dataset bound.
VALDRIX_DECLARE_EXCEPTION(EFieldNotBound, Exception);
//! A rule used the validate log or the rule utility library before they were handed to it.
VALDRIX_DECLARE_EXCEPTION(ERuleObjectMissing, Exception);

//! The name of the edit-rule package of the collection Code, in the collection's folder.
std::string RulePackageFileName(const std::string& Code);
//! Whether Code can name files: not empty, not "." or "..", without "/", "\" or control characters.
bool IsPlainFileNameComponent(const std::string& Code);

//! The fields of the current record as a package reads them: the dataset of the record type being validated.
class TCurrentDatasetAbstract {
public:
    TCurrentDatasetAbstract() = default;
    virtual ~TCurrentDatasetAbstract();
    TCurrentDatasetAbstract(const TCurrentDatasetAbstract&) = delete;
    TCurrentDatasetAbstract& operator=(const TCurrentDatasetAbstract&) = delete;

    //! The position of the field Name ignoring case, -1 when the dataset has none.
    virtual int FieldIndex(const std::string& Name) const = 0;
    //! The name of the field at Index as the dataset spells it.
    virtual const std::string& FieldName(int Index) const = 0;
    //! The text of the field at Index in the current record.
    virtual std::string FieldText(int Index) const = 0;
    //! The text of the field at Index in the current record without a copy where the dataset can give it;
    //! valid until the next read of the dataset. By default a copy of FieldText kept in the dataset.
    virtual std::string_view FieldView(int Index) const;
    //! The position of the field Name ignoring case; raises as the dataset's FieldByName does when it has
    //! none.
    virtual int FieldByName(const std::string& Name) const = 0;
    //! The value of the field at Index in the current record, as a script reads the field's Value.
    virtual Variant FieldValue(int Index) const = 0;
    //! The number of fields of the record layout the dataset reads its lines with (0: it reads none).
    virtual int LayoutFieldCount() const;
    //! The start (from 1) and size of the layout field at Index (below LayoutFieldCount).
    virtual void LayoutField(int Index, int& Start, int& Size) const;
    //! The line of the current record as the layout cuts it, blank-padded to the record length, when it is
    //! at hand without reading: Size its length; null otherwise (then read through FieldView). Valid until
    //! the dataset reads another field or moves.
    virtual const char* LayoutLine(std::size_t& Size) const;
    //! Where the dataset keeps LayoutLine's answer current, so that a reader looks it up without a call;
    //! null when it keeps none. Valid until the dataset view is shown another dataset.
    const TLayoutLineSlot* LayoutLineSlot() const noexcept { return FLineSlot; }

protected:
    const TLayoutLineSlot* FLineSlot = nullptr; // set by the dataset view where its dataset keeps one

private:
    mutable std::string FViewText; // the default FieldView's copy
};

//! The library object of an edit-rule package: creates the package's rules and binds its record accessor.
class TCompiledRulesLibraryAbstract {
public:
    TCompiledRulesLibraryAbstract() = default;
    virtual ~TCompiledRulesLibraryAbstract();
    TCompiledRulesLibraryAbstract(const TCompiledRulesLibraryAbstract&) = delete;
    TCompiledRulesLibraryAbstract& operator=(const TCompiledRulesLibraryAbstract&) = delete;

    //! Hands the package the processing log, which its record accessor writes the values it reads to.
    virtual void SetLog(TLogAbstractValdrix* objLog) = 0;
    //! Adds one object of each of the package's rule classes to objRules, in number order.
    virtual void LoadRules(TRules& objRules) = 0;
    //! Binds the record accessor to objDS (null: no dataset) with the record type's specified line size.
    virtual void SetCurrentDataset(TCurrentDatasetAbstract* objDS, int intSpecifiedLineSize);
};

//! What an edit-rule package was built from: the collection's code and the digests of its file format and of
//! its edit-rules table at the time (texts that live as long as the package is loaded).
struct TRulesLibraryIdentity {
    const char* CollectionCode;
    const char* FileFormatDigest;
    const char* EditRulesDigest;
};

extern "C" {
//! The export "RulesLibraryIdentity": what the package was built from.
using TRulesLibraryIdentityExport = const TRulesLibraryIdentity* (*)();
//! The export "RegisterRulesLibrary": a new library object that the caller owns.
using TRegisterRulesLibrary = TCompiledRulesLibraryAbstract* (*)();
//! The export "RulesLibraryABIVersion": the cintRULES_LIBRARY_ABI_VERSION the package was built with.
using TRulesLibraryABIVersion = int (*)();
}

//! The reads of a package's record accessor, shared so that every package reads and logs alike.
class CurrentRecordReads {
public:
    //! The field at Index of Dataset (Name: the accessor's name of it), logged as "CurrentRecord.%s="%s""
    //! while Log is logging; EFieldNotBound when the field or the dataset is not bound.
    static std::string FieldText(const TCurrentDatasetAbstract* Dataset, int Index, const char* Name,
                                 TLogAbstractValdrix* Log);
    //! FieldText as the dataset's view of the field, read and logged alike; valid until the dataset reads
    //! another field or moves.
    static std::string_view FieldBytes(const TCurrentDatasetAbstract* Dataset, int Index, const char* Name,
                                       TLogAbstractValdrix* Log);
    //! The bytes Offset (from 0) and Size of Line (of length LineSize), clipped to the line and empty when
    //! the field starts after it: the layout field as FieldBytes gives it.
    static std::string_view LineBytes(const char* Line, std::size_t LineSize, std::size_t Offset,
                                      std::size_t Size) noexcept {
        return Offset < LineSize ? std::string_view(Line + Offset, std::min(Size, LineSize - Offset))
                                 : std::string_view();
    }
    //! Whether Dataset reads its lines with the layout of Count fields Layout (start and size of each in
    //! turn), so that a field can be read as LineBytes of its start and size.
    static bool ReadsLayout(const TCurrentDatasetAbstract* Dataset, const int* Layout, int Count);
    //! FieldText as the String the rules hold, made from the dataset's view of the field without a copy
    //! between; read and logged alike.
    static Variant FieldString(const TCurrentDatasetAbstract* Dataset, int Index, const char* Name,
                               TLogAbstractValdrix* Log);
    //! The field LineSize at Index as an integer, logged as "CurrentRecord._%s=%s"; EFieldNotBound when not
    //! bound.
    static int LineSize(const TCurrentDatasetAbstract* Dataset, int Index, TLogAbstractValdrix* Log);
    //! The specified line size, logged as "CurrentRecord._%s=%d".
    static std::uint16_t SpecifiedLineSize(std::uint16_t Value, TLogAbstractValdrix* Log);
    //! The position of Name in Dataset, -1 when Dataset is null or has no such field.
    static int Bind(const TCurrentDatasetAbstract* Dataset, const char* Name);
    //! CurrentDataset.FieldByName(Name): the field as compiled rules hold it (its position in a Variant);
    //! raises as the dataset's FieldByName for a name it lacks, EFieldNotBound when no dataset is bound.
    static Variant DatasetField(const TCurrentDatasetAbstract* Dataset, const std::string& Name);
    //! The Value of a field that DatasetField gave, read afresh; EFieldNotBound when no dataset is bound or
    //! Field holds no field.
    static Variant DatasetFieldValue(const TCurrentDatasetAbstract* Dataset, const Variant& Field);
};

//! Object; ERuleObjectMissing naming Name when the rule was never handed it.
template <class T> T* RequireRuleObject(T* Object, const char* Name) {
    if (!Object)
        throw ERuleObjectMissing(std::string(Name) + " is not set for this rule.");
    return Object;
}
