// Registers the result views with the main window: lookups, results by record type, error summary, error
// detail, field frequencies and the data explorer, with their drill-down steps.
#pragma once

class TfrmMain;

//! Registers the factories and show hooks of the result views (kinds 1 and 3 to 7) with Main.
void RegisterResultViews(TfrmMain& Main);
