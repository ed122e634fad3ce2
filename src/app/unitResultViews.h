// Registers the result views with the main window: lookups, results by record type, error summary, error
// detail, field frequencies and the data explorer, with their drill-down steps.
#pragma once

class TfrmMain;
class TPlyxValidationSystem;

//! Registers the factories and show hooks of the result views (kinds 1 and 3 to 7) with Main.
void RegisterResultViews(TfrmMain& Main);
//! "&Export Errors...": the errors of the current file through the export dialog, preset to the folder of
//! "DefaultExportPath" (else the data file's) and "<collection description> - Errors".
void ExportErrors(TPlyxValidationSystem& System);
