// The one print call of the program: the print question through the prompter, then the pages chosen drawn on
// the printer (a "Print to File (PDF)" choice writes the PDF file).
#pragma once

#include <QString>

class TReportLayout;
class TUserPrompter;
class TrptBase;

//! Lays Report out, asks Prompter the print question and prints all pages or the range chosen; false when the
//! user cancelled.
bool PrintReport(TrptBase& Report, TUserPrompter& Prompter);
//! Asks Prompter the print question for Layout (run) under DocName and prints the pages chosen; false when
//! cancelled.
bool PrintLayout(const TReportLayout& Layout, const QString& DocName, TUserPrompter& Prompter);
