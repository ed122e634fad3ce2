// The report views of the main window (kinds 8 to 14) and the print entries of its "&Reports" menu.
#pragma once

#include "reports/reportBase.h"

#include <functional>
#include <memory>

class TfrmMain;
class TPlyxValidationSystem;
class TUserPrompter;

//! Makes a prepared report.
using TReportFactory = std::function<std::unique_ptr<TrptBase>(TPlyxValidationSystem& System)>;

//! Makes the report of System's current file with Factory and shows its notices through Prompter; raises what
//! the factory raises.
std::unique_ptr<TrptBase> MakeReport(const TReportFactory& Factory, TPlyxValidationSystem& System,
                                     TUserPrompter& Prompter);
//! Registers the report viewer for kinds 8 to 14 (each showing makes the report again) and wires the seven
//! "&Reports" entries (make, print through the print question, free).
void RegisterReportViews(TfrmMain& Main);
