// File-format specifications: record types, their fixed-width fields and indexes, and the file-format file.
#pragma once

#include "common/Exceptions.h"
#include "common/unitStringList.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TXMLItem;
class TRawRecordIDRule;
class TRawRecordIDRulesDLL;
class TRawRecordSpecs;

//! A file-format file could not be read.
VALDRIX_DECLARE_EXCEPTION(EFileFormatError, Exception);

//! The justification a field's value must have.
enum TFieldJustification : std::uint8_t { fjNotSpecified, fjLeft, fjRight };
//! The kind of value of a field.
enum TFieldDataType : std::uint8_t { fdtAlphaNumeric, fdtNumeric, fdtDate };

//! Display texts of the justifications.
extern const std::array<const char*, 3> cstrJUSTIFICATION_TEXT;
//! Display texts of the data types.
extern const std::array<const char*, 3> cstrDATATYPE_TEXT;
//! The longest line a record type may describe.
inline constexpr int cintMAX_RECORD_LENGTH = 32767;

//! Which of a field's placement values lies outside any possible line ("START", "SIZE" or "REPETITION", in
//! that order of checking); null when the field fits.
const char* FieldPlacementFault(int Start, int Size, int Repetition);

//! The name of occurrence k of a repeated field: Name followed by k ("DIAG2").
std::string GetRepetitionFieldName(const std::string& Name, int k);

//! One fixed-width field of a record type.
class TRawFieldSpec {
public:
    //! Copies every field of Source except FieldIndex.
    void Assign(const TRawFieldSpec& Source);
    //! Sets the fields from the children of a FIELD element.
    void LoadFromXML(const TXMLItem& Item);
    //! Names Item "FIELD" and appends the field's children.
    void SaveToXML(TXMLItem& Item) const;

    //! The field must not be blank.
    bool Mandatory = false;
    //! Number of consecutive occurrences (0 or 1: one).
    int Repetition = 0;
    //! A numeric value may be negative.
    bool NegativesAllowed = false;
    //! First column of the field, counted from 1.
    int Start = 0;
    //! Width in characters.
    int Size = 0;
    //! Free text.
    std::string Description;
    //! Lookup table of the valid values ("" = none).
    std::string LookupTable;
    //! Field name.
    std::string Name;
    //! Format string of the value.
    std::string Format;
    //! Column of the lookup table holding the valid values.
    std::string LookupField;
    //! Required justification.
    TFieldJustification Justification = fjNotSpecified;
    //! Kind of value.
    TFieldDataType DataType = fdtAlphaNumeric;
    //! Range setting of the field's frequency table (0 absent, -1 not a number).
    int FrequencyTableRange = 0;
    //! For a generated occurrence, the field it was generated from (same record type); null otherwise.
    TRawFieldSpec* RepeatOf = nullptr;
    //! Error code logged when the built-in format check fails ("" = the built-in codes).
    std::string ExceptionCodeForFailedFormat;
    //! Name of the record type the field belongs to.
    std::string RecordName;
    //! Position in the record type's field list, set by TRawRecordSpec::AddField only.
    int FieldIndex = 0;
};

//! One index definition of a record type.
class TRawRecordIndex {
public:
    //! Replaces the names and the flag with Source's.
    void Assign(const TRawRecordIndex& Source);
    //! Reads the FIELDNAME and PRIMARY children of an INDEX element.
    void LoadFromXML(const TXMLItem& Item);
    //! Names Item "INDEX" and appends its children.
    void SaveToXML(TXMLItem& Item) const;

    //! The key fields in order.
    std::vector<std::string> FieldNames;
    //! The index is the primary one.
    bool Primary = false;
};

//! One record type of a file format: name, identification rule, fields, indexes and child record types.
class TRawRecordSpec {
public:
    //! An empty spec without rule; Owner is the root list of its file format (may be null).
    explicit TRawRecordSpec(TRawRecordSpecs* Owner = nullptr);
    ~TRawRecordSpec();
    TRawRecordSpec(const TRawRecordSpec&) = delete;
    TRawRecordSpec& operator=(const TRawRecordSpec&) = delete;

    //! Appends Field, sets its FieldIndex and recomputes RecordLength; returns it.
    TRawFieldSpec& AddField(std::unique_ptr<TRawFieldSpec> Field);
    //! Frees every field; RecordLength becomes 0.
    void ClearFields();
    //! Frees every index.
    void ClearIndexes();
    //! The first field named Name ignoring case; null when none.
    TRawFieldSpec* FindField(const std::string& Name) const;
    //! Position of the field named Name ignoring case; -1 when none.
    int IndexOfField(const std::string& Name) const;
    //! Number of fields, generated occurrences included.
    int GetFieldCount() const { return static_cast<int>(Fields.size()); }
    //! The field at Index; EListError out of range.
    TRawFieldSpec& GetField(int Index) const;
    //! Whether Line is of this record type (timed); true when the record type has no rule.
    bool IsRecordType(const std::string& Line) const;
    //! Whether IdentificationRule is a script rule made and owned by this spec.
    bool OwnsRule() const { return FOwnedRule != nullptr; }
    //! Recomputes RecordLength from the fields.
    void CalculateRecordLength();

    //! Reads a RECORD element: fields, indexes, rule text, child record types; then chooses the rule.
    void LoadFromXML(const TXMLItem& Item);
    //! Fills Item as a RECORD element, child record types last.
    void SaveToXML(TXMLItem& Item) const;
    //! Copies Source (fields, indexes, children, rule text) without a rule object.
    void Assign(const TRawRecordSpec& Source);

    //! The root list of the file format; null for a spec made on its own.
    TRawRecordSpecs* Owner;
    //! The record type comes once in its place (a header or trailer).
    bool OccursOnce = false;
    //! Record type name.
    std::string Name;
    //! Record types nested under this one.
    std::unique_ptr<TRawRecordSpecs> ChildSpecs;
    //! The identification rule's source text as stored in the file.
    TStringList RuleLines;
    //! The rule that decides whether a line is of this type; null = every line is.
    TRawRecordIDRule* IdentificationRule = nullptr;
    //! Display setting of the file-format editor (not stored in the file).
    bool ShowOnLoad = false;
    //! The fields in file order, each repeated field followed by its generated occurrences.
    std::vector<std::unique_ptr<TRawFieldSpec>> Fields;
    //! The index definitions.
    std::vector<std::unique_ptr<TRawRecordIndex>> Indexes;
    //! Largest Start + Size - 1 over the fields; 0 without fields.
    int RecordLength = 0;

private:
    void ChooseIdentificationRule();
    void DropIdentificationRule();
    void LoadFields(const TXMLItem& FieldsItem);
    void SetOwnerOfChildren(TRawRecordSpecs* Root);

    std::unique_ptr<TRawRecordIDRule> FOwnedRule; // the script rule this spec made, when it made one
};

//! The record types of a file format (top level), with the compiled identification rules of the format.
class TRawRecordSpecs {
public:
    TRawRecordSpecs();
    ~TRawRecordSpecs();
    TRawRecordSpecs(const TRawRecordSpecs&) = delete;
    TRawRecordSpecs& operator=(const TRawRecordSpecs&) = delete;

    //! Appends a top-level spec; returns it.
    TRawRecordSpec& Add(std::unique_ptr<TRawRecordSpec> Spec);
    //! Number of top-level specs.
    int GetCount() const { return static_cast<int>(Items.size()); }
    //! The top-level spec at Index; EListError out of range.
    TRawRecordSpec& GetItem(int Index) const;
    //! The spec named exactly Name (with case), searched depth first; null when none.
    TRawRecordSpec* FindRecordSpec(const std::string& Name) const;
    //! Every spec of the tree (parents before children) as name with the record spec as borrowed object.
    TStringList GetAllRecordSpecsList() const;
    //! Length of the longest record type name of the tree.
    int GetMaxRecordNameLength() const;
    //! Whether a top-level spec has child specs.
    bool HasHierarchy() const;
    //! Loads a file-format file into this empty list, binding its identification-rule package when there is
    //! one.
    void LoadFromFile(const std::filesystem::path& FileName);
    //! Writes the tree as a file-format file.
    void SaveToFile(const std::filesystem::path& FileName) const;
    //! Replaces the specs with copies of Source's (without compiled rules).
    void Assign(const TRawRecordSpecs& Source);

    //! The name of the identification-rule package of a file-format file: its name without extension +
    //! "IDRules.so".
    static std::string GetIDRulesPackageName(const std::filesystem::path& FileFormatFileName);

    //! The compiled identification rules; null when the file format has none. Freed after every spec.
    std::unique_ptr<TRawRecordIDRulesDLL> CompiledRules;
    //! The top-level record types in file order.
    std::vector<std::unique_ptr<TRawRecordSpec>> Items;

private:
    void AddToList(TStringList& List) const;
};
