// What a compiled rule package was built from, as digests both the package builder and the loader make: the
// collection's file format (its record layouts) and its edit-rules table.
#pragma once

#include <string>

class TDataset;
class TRawRecordSpecs;

//! The digest of a file format's record layouts: every record type (depth first, children after their
//! parent) with its fields' names, start positions, sizes and data types, in order.
std::string FileFormatDigest(const TRawRecordSpecs& Specs);
//! The digest of an edit-rules table: the columns a rule is made of (TargetRecord, Fields, Script,
//! PrerequisiteFields, RunOrderMajor, RunOrderMinor) of every row in the table's order; null: no table. The
//! table's current record is kept.
std::string EditRulesDigest(TDataset* EditRules);
