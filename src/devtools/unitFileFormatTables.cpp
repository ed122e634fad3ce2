/*
 * Turns a collection's tree of record types into two flat tables of rows, and writes edited rows
 * back into that tree. Build walks the tree depth-first, gives each record row an ID from 1, and
 * sets its Object to the record type's depth-first position; each field row points at its record
 * by RecordID. Save checks names and field placement before changing anything. It then detaches
 * every record type, keyed by that same depth-first position, so a row whose Object still matches
 * reuses its record type object, and it rebuilds the tree in row order. Both paths end by
 * reloading the file; success also rebuilds the rows.
 */
#include "devtools/unitFileFormatTables.h"

#include "common/unitTextUtils.h"
#include "foundation/unitMemTable.h"
#include "metadata/unitRawDataCollections.h"
#include "metadata/unitRawDataSpecs.h"

#include <algorithm>
#include <map>

namespace {

// Puts CR LF between lines and none after the last, so an empty list gives an empty string and one
// line comes back as it is.
std::string JoinCrLf(const TStringList& Lines) {
    std::string Text;
    for (int I = 0; I < Lines.Count(); ++I)
        Text += (I > 0 ? "\r\n" : "") + Lines[I];
    return Text;
}

// Every record type, depth-first.
void Flatten(const TRawRecordSpecs& Specs, std::vector<TRawRecordSpec*>& Into) {
    // Each record type is pushed before its children, so the order matches the IDs Build hands out
    // and the positions that rows keep in Object.
    for (const auto& Spec : Specs.Items) {
        Into.push_back(Spec.get());
        Flatten(*Spec->ChildSpecs, Into);
    }
}

// Takes every record type out of the tree, children first out of their parents, keyed by depth-first
// position.
void Detach(TRawRecordSpecs& Specs, const std::map<const TRawRecordSpec*, int>& Positions,
            std::map<int, std::unique_ptr<TRawRecordSpec>>& Into) {
    // Children are detached before their parent's pointer is moved out, while the parent can still
    // be reached through Items; Positions.at throws std::out_of_range for a record type that was
    // not flattened into the map beforehand.
    for (auto& Spec : Specs.Items) {
        Detach(*Spec->ChildSpecs, Positions, Into);
        const int Position = Positions.at(Spec.get());
        Into[Position] = std::move(Spec);
    }
    // The loop leaves moved-from null pointers in Items; clearing drops them so the emptied level
    // holds no entries.
    Specs.Items.clear();
}

// Justification and DataType are clamped to 0..2 before the enum cast, so a row value of 5 becomes
// 2 and -1 becomes 0; RecordName is the record type's trimmed name.
std::unique_ptr<TRawFieldSpec> MakeField(const TFileFormatFieldRow& Row, const std::string& RecordName) {
    auto Field = std::make_unique<TRawFieldSpec>();
    Field->Name = Row.Name;
    Field->Description = Row.Description;
    Field->Justification = static_cast<TFieldJustification>(std::clamp(Row.Justification, 0, 2));
    Field->Start = Row.Start;
    Field->Size = Row.Size;
    Field->DataType = static_cast<TFieldDataType>(std::clamp(Row.DataType, 0, 2));
    Field->NegativesAllowed = Row.NegativesAllowed;
    Field->Mandatory = Row.Mandatory;
    Field->Format = Row.Format;
    Field->Repetition = Row.Repetition;
    Field->LookupTable = Row.LookupTable;
    Field->LookupField = Row.LookupField;
    Field->ExceptionCodeForFailedFormat = Row.ExceptionCodeForFailedFormat;
    Field->FrequencyTableRange = Row.FrequencyTableRange;
    Field->RecordName = RecordName;
    return Field;
}

// The last column a field covers with all its occurrences.
int FieldEnd(const TFileFormatFieldRow& Field) {
    // A repetition below 1 counts as one occurrence: Start 10, Size 4 and Repetition 3 give 10 +
    // 12 - 1 = 21, while Repetition 0 gives 13.
    return Field.Start + std::max(Field.Repetition, 1) * Field.Size - 1;
}

std::string Quoted(std::string_view Text) {
    return "\"" + std::string(Text) + "\"";
}

std::string Columns(const TFileFormatFieldRow& Field) {
    return "(columns " + std::to_string(Field.Start) + "-" + std::to_string(FieldEnd(Field)) + ")";
}

// Makes the record rows stand for the record types of the same name in Specs (-1 when there is none).
void MatchRecordObjects(std::vector<TFileFormatRecordRow>& Records, const TRawRecordSpecs& Specs) {
    // The first record type whose name matches the trimmed row name, ignoring case, wins, so with
    // duplicate names the later ones are never picked.
    std::vector<TRawRecordSpec*> Flat;
    Flatten(Specs, Flat);
    for (TFileFormatRecordRow& Row : Records) {
        // Reset first, so a row with no match ends at -1 and the next Save creates a new record
        // type for it.
        Row.Object = -1;
        for (std::size_t I = 0; I < Flat.size() && Row.Object < 0; ++I)
            if (SameText(Flat[I]->Name, TrimView(Row.Name)))
                Row.Object = static_cast<int>(I);
    }
}

} // namespace

void TFileFormatTables::CheckFields() const {
    for (const TFileFormatRecordRow& Record : Records) {
        const std::string RecordName = Quoted(TrimView(Record.Name));
        const std::vector<int> Rows = FieldRowsOf(Record.ID);
        // Field numbers in the messages count from 1 within the record type, in table order.
        for (std::size_t I = 0; I < Rows.size(); ++I) {
            const TFileFormatFieldRow& Field = Fields[static_cast<std::size_t>(Rows[I])];
            const std::string_view Name = TrimView(Field.Name);
            if (Name.empty())
                throw EDataCollectionError("Field " + std::to_string(I + 1) + " of record type " +
                                           RecordName + " has no name.");
            // Each name is compared only with earlier fields, so the error is raised at the second
            // use; names are trimmed and compared ignoring case.
            for (std::size_t J = 0; J < I; ++J)
                if (SameText(TrimView(Fields[static_cast<std::size_t>(Rows[J])].Name), Name))
                    throw EDataCollectionError("The field name " + Quoted(Name) +
                                               " is used twice in record type " + RecordName + ".");
            // A null result means the placement is accepted; otherwise the code is compared by
            // content, and any code other than START or SIZE is reported as a repetition fault.
            const char* Fault = FieldPlacementFault(Field.Start, Field.Size, Field.Repetition);
            if (!Fault)
                continue;
            const std::string Which = "The field " + Quoted(Name) + " of record type " + RecordName;
            if (std::string(Fault) == "START")
                throw EDataCollectionError(Which + " starts at column " + std::to_string(Field.Start) +
                                           ": it must start from column 1 to " +
                                           std::to_string(cintMAX_RECORD_LENGTH) + ".");
            // Room is the widest size that still fits from Start: Start 1 allows the full maximum
            // record length, and Start equal to that maximum allows 1.
            const int Room = cintMAX_RECORD_LENGTH - Field.Start + 1;
            if (std::string(Fault) == "SIZE")
                throw EDataCollectionError(Which + " has size " + std::to_string(Field.Size) +
                                           ": it must be from 1 to " + std::to_string(Room) + ".");
            throw EDataCollectionError(Which + " repeats " + std::to_string(Field.Repetition) +
                                       " times: a repetition must be 0 or more and end by column " +
                                       std::to_string(cintMAX_RECORD_LENGTH) + ".");
        }
    }
}

std::vector<std::string> TFileFormatTables::FieldWarnings() const {
    std::vector<std::string> Warnings;
    for (const TFileFormatRecordRow& Record : Records) {
        const std::string RecordName = Quoted(TrimView(Record.Name));
        const std::vector<int> Rows = FieldRowsOf(Record.ID);
        for (std::size_t I = 0; I < Rows.size(); ++I) {
            const TFileFormatFieldRow& Field = Fields[static_cast<std::size_t>(Rows[I])];
            for (std::size_t J = 0; J < I; ++J) {
                const TFileFormatFieldRow& Before = Fields[static_cast<std::size_t>(Rows[J])];
                // Two closed column ranges overlap when each starts at or before the other ends:
                // 10-21 and 20-25 overlap, 10-21 and 22-25 do not. Each pair is reported once,
                // when the later field is reached.
                if (Field.Start <= FieldEnd(Before) && Before.Start <= FieldEnd(Field))
                    Warnings.push_back("The fields " + Quoted(TrimView(Before.Name)) + " " + Columns(Before) +
                                       " and " + Quoted(TrimView(Field.Name)) + " " + Columns(Field) +
                                       " of record type " + RecordName + " overlap.");
            }
            // A RecordLength of 0, which new rows carry, turns this size check off.
            if (Record.RecordLength > 0 && FieldEnd(Field) > Record.RecordLength)
                Warnings.push_back("The field " + Quoted(TrimView(Field.Name)) + " " + Columns(Field) +
                                   " of record type " + RecordName + " ends past the record's size of " +
                                   std::to_string(Record.RecordLength) + ".");
        }
    }
    return Warnings;
}

void TFileFormatTables::Build(const TRawRecordSpecs& Specs) {
    Records.clear();
    Fields.clear();
    // IDs start at 1 and follow the depth-first order, so a parent's ID is smaller than the IDs of
    // its children.
    int NextID = 1;
    auto Walk = [&](auto& Self, const TRawRecordSpecs& Level, int ParentID) -> void {
        for (const auto& Spec : Level.Items) {
            TFileFormatRecordRow Row;
            Row.ID = NextID++;
            Row.ParentID = ParentID;
            // The row's position in Records equals the record type's depth-first position, which
            // is the key Save's Detach uses to find this record type again.
            Row.Object = static_cast<int>(Records.size());
            Row.Name = Spec->Name;
            Row.OccursOnce = Spec->OccursOnce;
            Row.ShowOnLoad = Spec->ShowOnLoad;
            Row.IdentificationRule = JoinCrLf(Spec->RuleLines);
            Row.RecordLength = Spec->RecordLength;
            Records.push_back(Row);
            for (int I = 0; I < Spec->GetFieldCount(); ++I) {
                const TRawFieldSpec& Field = Spec->GetField(I);
                // Fields with RepeatOf set get no row; F.Object keeps the index in the full field
                // list, skipped fields included.
                if (Field.RepeatOf)
                    continue;
                TFileFormatFieldRow F;
                F.RecordID = Row.ID;
                F.Object = I;
                F.Name = Field.Name;
                F.Description = Field.Description;
                F.Justification = Field.Justification;
                F.Start = Field.Start;
                F.Size = Field.Size;
                F.DataType = Field.DataType;
                F.NegativesAllowed = Field.NegativesAllowed;
                F.Mandatory = Field.Mandatory;
                F.Format = Field.Format;
                F.Repetition = Field.Repetition;
                F.LookupTable = Field.LookupTable;
                F.LookupField = Field.LookupField;
                F.ExceptionCodeForFailedFormat = Field.ExceptionCodeForFailedFormat;
                F.FrequencyTableRange = Field.FrequencyTableRange;
                Fields.push_back(F);
            }
            // A record type's children are walked after its own row and field rows, so the tables
            // keep the depth-first order.
            Self(Self, *Spec->ChildSpecs, Row.ID);
        }
    };
    // -1 is the ParentID of top-level record types.
    Walk(Walk, Specs, -1);
}

std::vector<int> TFileFormatTables::FieldRowsOf(int RecordID) const {
    std::vector<int> Rows;
    // A linear scan, so the positions come out in table order.
    for (std::size_t I = 0; I < Fields.size(); ++I)
        if (Fields[I].RecordID == RecordID)
            Rows.push_back(static_cast<int>(I));
    return Rows;
}

int TFileFormatTables::InsertRecordAfter(int Index) {
    TFileFormatRecordRow Row;
    // The new ID is one more than the highest existing ID, or 1 for an empty table, so it stays
    // unique even after rows were removed.
    for (const TFileFormatRecordRow& Each : Records)
        Row.ID = std::max(Row.ID, Each.ID);
    ++Row.ID;
    const bool Valid = Index >= 0 && Index < static_cast<int>(Records.size());
    Row.ParentID = Valid ? Records[static_cast<std::size_t>(Index)].ParentID : -1;
    // A valid Index puts the row right after it, still before any child rows listed below Index;
    // any other Index, such as -1, appends a top-level row at the end.
    const int At = Valid ? Index + 1 : static_cast<int>(Records.size());
    Records.insert(Records.begin() + At, Row);
    return At;
}

int TFileFormatTables::AppendField(int RecordID) {
    // The new row goes after the record type's last row, so that the table stays in record order.
    int At = static_cast<int>(Fields.size());
    const std::vector<int> Rows = FieldRowsOf(RecordID);
    if (!Rows.empty())
        At = Rows.back() + 1;
    TFileFormatFieldRow Row;
    Row.RecordID = RecordID;
    Fields.insert(Fields.begin() + At, Row);
    return At;
}

void TFileFormatTables::Save(TRawDataCollection& Collection) {
    if (!Collection.RecordSpecs)
        throw EDataCollectionError("The data collection " + Collection.Code + " has no file format to save.");
    // Record names are checked before anything is touched: trimmed, not empty, and unique ignoring
    // case; the message names the row by its ID.
    for (std::size_t I = 0; I < Records.size(); ++I) {
        const std::string Name(TrimView(Records[I].Name));
        if (Name.empty())
            throw EDataCollectionError("Record type " + std::to_string(Records[I].ID) + " has no name.");
        for (std::size_t J = 0; J < I; ++J)
            if (SameText(TrimView(Records[J].Name), Name))
                throw EDataCollectionError("The record type name \"" + Name + "\" is used twice.");
    }
    CheckFields();
    TRawRecordSpecs& Root = *Collection.RecordSpecs;
    std::vector<TRawRecordSpec*> Flat;
    Flatten(Root, Flat);
    // Positions maps each current record type to its depth-first index, the same numbering Build
    // stored in each row's Object.
    std::map<const TRawRecordSpec*, int> Positions;
    for (std::size_t I = 0; I < Flat.size(); ++I)
        Positions[Flat[I]] = static_cast<int>(I);
    std::map<int, std::unique_ptr<TRawRecordSpec>> Owned;
    // From here the tree is empty and Owned holds every record type; any that no row claims is
    // destroyed along with Owned when the function ends.
    Detach(Root, Positions, Owned);

    std::map<int, TRawRecordSpec*> ByID;
    for (const TFileFormatRecordRow& Row : Records) {
        // The parent is looked up among rows placed earlier; -1 or an ID not seen yet puts the
        // record type at the top level, so a parent row has to come before its children.
        TRawRecordSpecs& Parent =
            Row.ParentID >= 0 && ByID.count(Row.ParentID) ? *ByID[Row.ParentID]->ChildSpecs : Root;
        std::unique_ptr<TRawRecordSpec> Spec;
        auto Found = Owned.find(Row.Object);
        // A row reuses its old record type when Object names one that has not been claimed yet; a
        // new row, or a second row with the same Object, gets a fresh record type.
        if (Row.Object >= 0 && Found != Owned.end() && Found->second)
            Spec = std::move(Found->second);
        else
            Spec = std::make_unique<TRawRecordSpec>(&Root);
        Spec->Owner = &Root;
        Spec->Name = std::string(TrimView(Row.Name));
        Spec->OccursOnce = Row.OccursOnce;
        Spec->ShowOnLoad = Row.ShowOnLoad;
        Spec->RuleLines.SetText(Row.IdentificationRule);
        // Fields are cleared and built again from the rows, so field objects are not reused and
        // the Object of a field row is not read here.
        Spec->ClearFields();
        for (int FieldRow : FieldRowsOf(Row.ID))
            Spec->AddField(MakeField(Fields[static_cast<std::size_t>(FieldRow)], Spec->Name));
        // ByID keeps the address of the record type as stored in its parent, so that later rows
        // can place their children under it.
        ByID[Row.ID] = &Parent.Add(std::move(Spec));
    }
    try {
        Collection.SaveFileFormat();
    } catch (...) {
        // The record types in memory go back to what the file holds; the rows keep the edits, so that saving
        // again works.
        std::unique_ptr<TRawRecordSpecs> Edited = std::move(Collection.RecordSpecs);
        try {
            Collection.LoadFileFormat();
        } catch (const std::exception&) {
            Collection.RecordSpecs = std::move(Edited);
        }
        // Objects are matched by name against whichever tree is now in place, so the next Save can
        // reuse those record types.
        MatchRecordObjects(Records, *Collection.RecordSpecs);
        throw;
    }
    // After a successful write the rows are rebuilt from the reloaded file, so IDs and Object
    // positions are numbered afresh.
    Collection.LoadFileFormat();
    Build(*Collection.RecordSpecs);
}

std::unique_ptr<TMemTable> CreateFileFormatExportTable(const TRawRecordSpecs& Specs) {
    auto Table = std::make_unique<TMemTable>();
    // The column order here has to match the order of the values in each AppendRecord call; Format
    // and FrequencyTableRange have no column.
    TFieldDefs& Defs = Table->FieldDefs();
    Defs.Add("RecordName", ftString, 50);
    Defs.Add("RecordOccursOnce", ftBoolean);
    Defs.Add("RecordShowOnLoad", ftBoolean);
    Defs.Add("RecordIdentificationRule", ftMemo);
    Defs.Add("FieldName", ftString, 50);
    Defs.Add("FieldDescription", ftString, 100);
    Defs.Add("FieldJustification", ftInteger);
    Defs.Add("FieldStart", ftInteger);
    Defs.Add("FieldSize", ftInteger);
    Defs.Add("FieldDataType", ftInteger);
    Defs.Add("FieldNegativesAllowed", ftBoolean);
    Defs.Add("FieldMandatory", ftBoolean);
    Defs.Add("FieldRepetition", ftInteger);
    Defs.Add("FieldLookupTable", ftString, 40);
    Defs.Add("FieldLookupField", ftString, 30);
    Defs.Add("FieldExceptionCodeForFailedFormat", ftString, 10);
    Table->Open();
    std::vector<TRawRecordSpec*> Flat;
    Flatten(Specs, Flat);
    for (const TRawRecordSpec* Spec : Flat)
        for (const auto& Field : Spec->Fields) {
            // Repeated occurrences are skipped as in Build, and a record type without fields adds
            // no row.
            if (Field->RepeatOf)
                continue;
            Table->AppendRecord(
                {Variant(Spec->Name), Variant(Spec->OccursOnce), Variant(Spec->ShowOnLoad),
                 Variant(JoinCrLf(Spec->RuleLines)), Variant(Field->Name), Variant(Field->Description),
                 Variant(static_cast<int>(Field->Justification)), Variant(Field->Start), Variant(Field->Size),
                 Variant(static_cast<int>(Field->DataType)), Variant(Field->NegativesAllowed),
                 Variant(Field->Mandatory), Variant(Field->Repetition), Variant(Field->LookupTable),
                 Variant(Field->LookupField), Variant(Field->ExceptionCodeForFailedFormat)});
        }
    // The table is handed back with its cursor on the first row.
    Table->First();
    return Table;
}
