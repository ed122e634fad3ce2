/*
 * Shows the program's datasets to rule packages and makes package rule sets.
 * TDatasetFieldsForPackage casts its dataset once per SetDataset to the raw or line form.
 * FieldView first tries the cursor line of a browsing raw dataset, then GeneralFieldView reads
 * through the dataset's view, or copies into FScratch. TPackageDatasetAdapter re-points a single
 * such object on each Adapt. The Collection overload of CreatePackageRules passes the identity the
 * collection expects, NoteOutOfDateRulePackage compares edit-rules digests, and
 * RegisterPackageRulesFactory installs that overload as the rkPackage maker.
 */
#include "validation/unitRulesDLLValdrix.h"

#include "foundation/unitDataset.h"
#include "foundation/unitLog.h"
#include "foundation/unitProcessingMessageBank.h"
#include "foundation/unitXMLDataset.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "metadata/unitRulePackageIdentity.h"
#include "rawdata/unitRawDataset.h"
#include "rawdata/unitRawLineDataset.h"
#include "validation/unitRulesCache.h"
#include "validation/unitRulesScript.h"

void TDatasetFieldsForPackage::SetDataset(TDataset* Dataset) {
    // For the same dataset, the casts and line slot already computed are kept.
    if (Dataset == FDataset)
        return;
    FDataset = Dataset;
    FRaw = dynamic_cast<TRawDataset*>(Dataset);
    // A raw dataset is never also treated as a line dataset: FLine is only tried when the raw cast
    // fails.
    FLine = FRaw ? nullptr : dynamic_cast<TRawLineDataset*>(Dataset);
    FLineSlot = FRaw ? FRaw->ReadyLineSlot() : nullptr;
}

int TDatasetFieldsForPackage::FieldIndex(const std::string& Name) const {
    const TField* field = FDataset ? FDataset->FindField(Name) : nullptr;
    // An unknown name, or no dataset, gives -1 instead of the error FieldByName raises.
    return field ? field->Index() : -1;
}

const std::string& TDatasetFieldsForPackage::FieldName(int Index) const {
    // No check is made here: a dataset must be set and Index must be valid.
    return FDataset->Fields(Index).FieldName();
}

std::string TDatasetFieldsForPackage::FieldText(int Index) const {
    return std::string(FieldView(Index));
}

std::string_view TDatasetFieldsForPackage::FieldView(int Index) const {
    // The common read: a browsing raw dataset whose cursor's line is at hand.
    if (FRaw)
        if (const std::string_view* View = FRaw->CursorFieldView(Index);
            View && FRaw->Active() && FRaw->State() != TDataSetState::dsSetKey)
            return *View;
    return GeneralFieldView(Index);
}

std::string_view TDatasetFieldsForPackage::GeneralFieldView(int Index) const {
    // A raw dataset setting a key shows its key buffer, and a closed one refuses: both read through the
    // field.
    if (FRaw && Index < FRaw->SpecFieldCount() && FRaw->Active() && FRaw->State() != TDataSetState::dsSetKey)
        return FRaw->FieldView(Index);
    if (FLine && Index < FLine->SpecFieldCount() && FLine->Active())
        return FLine->FieldView(Index);
    // The returned view points into FScratch, so it stays valid only until the next copied field
    // overwrites it.
    FScratch = FDataset->Fields(Index).AsString();
    return FScratch;
}

int TDatasetFieldsForPackage::FieldByName(const std::string& Name) const {
    return FDataset->FieldByName(Name).Index();
}

Variant TDatasetFieldsForPackage::FieldValue(int Index) const {
    return ScriptFieldValue(FDataset->Fields(Index));
}

int TDatasetFieldsForPackage::LayoutFieldCount() const {
    return FRaw ? FRaw->SpecFieldCount() : 0;
}

void TDatasetFieldsForPackage::LayoutField(int Index, int& Start, int& Size) const {
    // FRaw is dereferenced without a check, so this is only for raw datasets with Index below
    // LayoutFieldCount.
    Start = FRaw->SpecFieldStart(Index);
    Size = FRaw->SpecFieldSize(Index);
}

const char* TDatasetFieldsForPackage::LayoutLine(std::size_t& Size) const {
    // The line FieldView's common read cuts its views from, under the same conditions.
    Size = 0;
    if (!FRaw)
        return nullptr;
    const char* Line = FRaw->CursorLine(Size);
    // Size may already be set when null is returned because the dataset is closed or setting a
    // key.
    return Line && FRaw->Active() && FRaw->State() != TDataSetState::dsSetKey ? Line : nullptr;
}

TCurrentDatasetAbstract* TPackageDatasetAdapter::Adapt(TDataset* Dataset) {
    FFields.SetDataset(Dataset);
    // A null dataset still goes through SetDataset, so the old dataset is forgotten before null is
    // returned.
    return Dataset ? &FFields : nullptr;
}

int TPackageDatasetAdapter::GetSpecifiedLineSize(TDataset* Dataset) {
    if (const auto* raw = dynamic_cast<const TRawDataset*>(Dataset))
        return raw->GetSpecifiedLineSize();
    // Without a prescan the rules read the line of the identification pass.
    if (const auto* line = dynamic_cast<const TRawLineDataset*>(Dataset))
        return line->GetSpecifiedLineSize();
    // Any other kind of dataset reports a line size of 0.
    return 0;
}

std::unique_ptr<TRules> CreatePackageRules(const std::filesystem::path& PackageFileName) {
    // No expected identity is passed, unlike the overload that takes a collection.
    return std::make_unique<TRulesDLL>(PackageFileName, std::make_unique<TPackageDatasetAdapter>(), MainLog);
}

TRulePackageIdentity ExpectedPackageIdentity(const TRawDataCollectionValdrix& Collection) {
    // A collection without RecordSpecs expects an empty file-format digest.
    return {Collection.Code,
            Collection.RecordSpecs ? FileFormatDigest(*Collection.RecordSpecs) : std::string(),
            EditRulesDigest(Collection.EditRules.get())};
}

std::unique_ptr<TRules> CreatePackageRules(const TRawDataCollectionValdrix& Collection,
                                           const std::filesystem::path& PackageFileName) {
    const TRulePackageIdentity Expected = ExpectedPackageIdentity(Collection);
    return std::make_unique<TRulesDLL>(PackageFileName, std::make_unique<TPackageDatasetAdapter>(), MainLog,
                                       &Expected);
}

void NoteOutOfDateRulePackage(const TRules& Rules, const TRawDataCollectionValdrix& Collection) {
    const auto* Package = dynamic_cast<const TRulesDLL*>(&Rules);
    const TRulePackageIdentity* Built = Package ? Package->GetPackageIdentity() : nullptr;
    // Returns quietly for rules that are not a package, a package without an identity, or matching
    // digests.
    if (!Built || Built->EditRulesDigest == EditRulesDigest(Collection.EditRules.get()))
        return;
    const std::string Message = "The compiled rules of " + Collection.Code +
                                " were built from an earlier edit-rules table; compile them again.";
    if (MainLog->Logging())
        MainLog->AddLine({clfInfo}, Message);
    // The message is banked even when the log is not logging.
    ProcessingMessageBank.AddMessage(Message);
}

void RegisterPackageRulesFactory(TRulesCache& Cache) {
    Cache.RegisterRulesFactory(
        rkPackage, [](TRawDataCollectionValdrix& Collection, const std::filesystem::path& Package) {
            // The Collection overload is used, so packages made through the cache carry the
            // collection's expected identity.
            return CreatePackageRules(Collection, Package);
        });
}
