// The raw-data exporter over the submissions database: tables of the same database (or its attached file).
#pragma once

#include "submission/unitRawDataExporter.h"

class TSubmissionsDatabase;
class TValidatedDataFile;

//! Refuses (EUploadFailed, before anything is written) a file that holds a NUL byte where an upload into
//! PostgreSQL would write it, since PostgreSQL text cannot hold one: in the File Header's fields (the Header
//! row) and, with Records, in every record and finding (the raw-data tables). The message names the line and
//! the field.
void RefuseNulBytesForPostgreSQL(TValidatedDataFile& File, bool Records);

//! Raw-data tables in a submissions database; every name quoted, every value bound (with PostgreSQL the rows
//! go in COPY's text format on the upload's connection, in its transaction).
class TRawDataExporterSql : public TRawDataExporter {
public:
    //! An exporter writing through Database (not owned, open).
    explicit TRawDataExporterSql(TSubmissionsDatabase& Database) : FDatabase(Database) {}

    std::unique_ptr<TRawDataTable> NewTable() override;
    //! Sends the rows not yet sent, then frees the table.
    void FreeTable(std::unique_ptr<TRawDataTable>& Table) override;
    void SetTableName(TRawDataTable& Table, const std::string& Name) override;
    bool TableExists(TRawDataTable& Table) override;
    void CreateTable(TRawDataTable& Table) override;
    void SetFieldAsDate(TRawDataTable& Table, int Index, double Days) override;
    void SetFieldAsDateTime(TRawDataTable& Table, int Index, double Days) override;
    void Post(TRawDataTable& Table) override;
    void AfterPost(TRawDataTable& Table, int& Count) override;
    void AppendTable(const std::string& FromName, const std::string& ToName,
                     const std::vector<TRawDataColumn>& Columns) override;
    void DeleteHeaderRows(std::int32_t HeaderID, const std::string& TableName) override;
    void DeleteAllRows(const std::string& TableName) override;
    void DropTable(const std::string& TableName) override;
    int CountHeaderRows(std::int32_t HeaderID, const std::string& TableName) override;
    void CountRowsPerHeader(const std::string& TableName, bool WithoutRejectByAssociation,
                            std::vector<int>& List) override;

private:
    TSubmissionsDatabase& FDatabase;
};
