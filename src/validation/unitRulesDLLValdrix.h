// The program's side of rule packages: its datasets shown to packages, and the maker of package rule sets.
#pragma once

#include "rules/unitRulesDLL.h"

#include <memory>
#include <string>

class TField;
class TRawDataCollectionValdrix;
class TRawDataset;
class TRawLineDataset;
class TRulesCache;

//! Shows a dataset of the program to a package: fields by name ignoring case, their names and texts.
class TDatasetFieldsForPackage : public TCurrentDatasetAbstract {
public:
    //! Shows Dataset (not owned; null: no fields).
    void SetDataset(TDataset* Dataset);
    int FieldIndex(const std::string& Name) const override;
    const std::string& FieldName(int Index) const override;
    //! The text of the field at Index; the fields of the record layout are read from the line itself.
    std::string FieldText(int Index) const override;
    //! FieldText as a view into the line for the fields of the record layout; other fields are copied.
    std::string_view FieldView(int Index) const override;
    //! The dataset's FieldByName: its EDatabaseError for a name it lacks.
    int FieldByName(const std::string& Name) const override;
    //! The field's value as the script rules read it.
    Variant FieldValue(int Index) const override;
    //! A raw dataset's layout fields: the fields it cuts from its lines.
    int LayoutFieldCount() const override;
    void LayoutField(int Index, int& Start, int& Size) const override;
    //! A browsing raw dataset's line of the cursor's record while FieldView reads its fields from it.
    const char* LayoutLine(std::size_t& Size) const override;

private:
    std::string_view GeneralFieldView(int Index) const;

    TDataset* FDataset = nullptr;     // the dataset shown, not owned
    TRawDataset* FRaw = nullptr;      // FDataset when it is a raw dataset, not owned
    TRawLineDataset* FLine = nullptr; // FDataset when it is a line dataset, not owned
    mutable std::string FScratch;     // the text of the last field that is not read from the line
};

//! The adapter of TRulesDLL for the program's datasets: raw datasets give their record type's line size.
class TPackageDatasetAdapter : public TPackageDatasetAdapterAbstract {
public:
    TCurrentDatasetAbstract* Adapt(TDataset* Dataset) override;
    int GetSpecifiedLineSize(TDataset* Dataset) override;

private:
    TDatasetFieldsForPackage FFields; // re-pointed at every call
};

//! A rule set loaded from the package PackageFileName, logging to the program's processing log.
std::unique_ptr<TRules> CreatePackageRules(const std::filesystem::path& PackageFileName);
//! What Collection expects of its rule package: its code and the digests of its file format and edit rules.
TRulePackageIdentity ExpectedPackageIdentity(const TRawDataCollectionValdrix& Collection);
//! CreatePackageRules for Collection: a package built for another collection or another file format is
//! refused with EPackageError naming both collections.
std::unique_ptr<TRules> CreatePackageRules(const TRawDataCollectionValdrix& Collection,
                                           const std::filesystem::path& PackageFileName);
//! When Rules were loaded from a package built from another edit-rules table than Collection's, logs and
//! banks the message asking to compile them again.
void NoteOutOfDateRulePackage(const TRules& Rules, const TRawDataCollectionValdrix& Collection);
//! Registers the maker of package rule sets with Cache.
void RegisterPackageRulesFactory(TRulesCache& Cache);
