// Writes a validated file's records and findings into raw-data tables, names them and counts their rows.
#pragma once

#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TProgressRegulatorOnTime;

class TErrorsDataset;
class TRawDataset;

//! One column of a raw-data table; Type is "text", "integer", "date", "time", "double" or "boolean".
struct TRawDataColumn {
    std::string Name;
    std::string Type;
};

//! A raw-data table being written: its name, its columns and the engine's state.
class TRawDataTable {
public:
    virtual ~TRawDataTable() = default;
    std::string Name;                    //!< the table's name
    std::vector<TRawDataColumn> Columns; //!< the definition
    std::vector<QVariant> Row;           //!< the row being appended, by column
};

//! The exporter, abstract over the table engine.
class TRawDataExporter {
public:
    //! Maps a field of a collection's record type to a column name (Result holds the field name).
    using TMapFieldNameEvent =
        std::function<void(const std::string& CollectionCode, const std::string& RecordName,
                           const std::string& FieldName, std::string& Result)>;

    TRawDataExporter() = default;
    virtual ~TRawDataExporter() = default;
    TRawDataExporter(const TRawDataExporter&) = delete;
    TRawDataExporter& operator=(const TRawDataExporter&) = delete;

    std::string DatabaseFolder;        //!< where the tables are
    TMapFieldNameEvent OnMapFieldName; //!< translation of field names; none by default
    std::string TableSuffix;           //!< appended to every table name
    std::string TablePrefix;           //!< put before every table name
    bool UseStagingTables = true;      //!< rows go through "_" + the table name

    virtual std::unique_ptr<TRawDataTable> NewTable() = 0;
    virtual void FreeTable(std::unique_ptr<TRawDataTable>& Table) { Table.reset(); }
    virtual void SetTableName(TRawDataTable& Table, const std::string& Name) = 0;
    virtual bool TableExists(TRawDataTable& Table) = 0;
    virtual void CreateTable(TRawDataTable& Table) = 0;
    //! Puts a date into column Index of the row.
    virtual void SetFieldAsDate(TRawDataTable& Table, int Index, double Days) = 0;
    //! Puts a time of day (or date-time) into column Index of the row.
    virtual void SetFieldAsDateTime(TRawDataTable& Table, int Index, double Days) = 0;
    //! Appends the row to the table.
    virtual void Post(TRawDataTable& Table) = 0;
    virtual void AfterPost(TRawDataTable& Table, int& Count) = 0;
    //! Copies every row of FromName into ToName (both with the columns of Columns).
    virtual void AppendTable(const std::string& FromName, const std::string& ToName,
                             const std::vector<TRawDataColumn>& Columns) = 0;
    virtual void DeleteHeaderRows(std::int32_t HeaderID, const std::string& TableName) = 0;
    virtual void DeleteAllRows(const std::string& TableName) = 0;
    virtual void DropTable(const std::string& TableName) = 0;
    //! The rows of HeaderID; -1 when the table does not exist.
    virtual int CountHeaderRows(std::int32_t HeaderID, const std::string& TableName) = 0;
    //! Counts per HeaderID into List (grown with -1; entry HeaderID := count); nothing for a missing table.
    virtual void CountRowsPerHeader(const std::string& TableName, bool WithoutRejectByAssociation,
                                    std::vector<int>& List) = 0;

    //! Removes HeaderID's findings.
    void DeleteHeaderErrors(std::int32_t HeaderID);
    //! Removes HeaderID's records from the tables of RecordNames.
    void DeleteHeaderRecords(std::int32_t HeaderID, const std::vector<std::string>& RecordNames);

    //! The checked table name of Name: AbbreviateName of prefix, name and suffix; raises EUploadFailed
    //! "Invalid raw-data table name \"%s\"" for a name that is not 1-63 letters, digits and "_".
    std::string TableName(const std::string& Name) const;
    //! Drops small vowels and other characters that follow a letter.
    static std::string AbbreviateName(const std::string& Text);
    //! The field name or its translation.
    std::string MapFieldName(const std::string& CollectionCode, const std::string& RecordName,
                             const std::string& FieldName) const;

    //! Writes every finding with HeaderID.
    void ExportErrors(std::int32_t HeaderID, TErrorsDataset& Errors);
    //! Writes every record of each dataset with HeaderID.
    void ExportRecords(std::int32_t HeaderID, const std::string& CollectionCode,
                       const std::vector<TRawDataset*>& Datasets);
    //! Counts the findings per HeaderID, without those rejected by association.
    void CountErrorRowsPerHeader(std::vector<int>& List);
    //! Counts the records of a record type per HeaderID.
    void CountRecordRowsPerHeader(const std::string& RecordName, std::vector<int>& List);

private:
    std::unique_ptr<TRawDataTable> PrepareTable(const std::string& FinalName, const std::string& RecordName,
                                                const std::function<void(TRawDataTable&)>& Define);
    void FinishTable(std::unique_ptr<TRawDataTable>& Table, const std::string& FinalName);
    //! Posts Table's row, refuses to go on once cancelled, counts the row and reports progress when due.
    void PostCounted(TRawDataTable& Table, int& Count, TProgressRegulatorOnTime& Regulator,
                     const std::string& Title, int Total);
};
