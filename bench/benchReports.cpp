// Reports on generated BrelmFD1920 files of about 10,000 and 100,000 findings: the error detail by customised
// field (every finding one row) and the dataset detail (every finding read straight from the errors table).
// For each: rows, pages, prepare time, layout time (first pass), PDF time (second pass into a PDF writer) and
// size, pages per second, and the peak resident memory of layout plus PDF above the memory after preparing;
// beside writing the same column texts as tab-separated lines. Runs offscreen with a QGuiApplication only.
// Arguments: episodes of the small and the large file, and the fault share (defaults tuned for the rules).
#include "BenchTiming.h"
#include "BrelmFD1920Generator.h"
#include "foundation/unitPerformanceOptions.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "reportlayer/unitReportLayout.h"
#include "reportlayer/unitReportOutput.h"
#include "reportlayer/unitRowSource.h"
#include "reports/unitReports.h"
#include "validation/unitErrorsDataset.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitProcessFile.h"
#include "validation/unitValidatedDataFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

//! A line "Name:   N kB" of /proc/self/status, in MB.
double StatusMB(const char* Name) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind(Name, 0) == 0)
            return std::atof(Line.c_str() + std::strlen(Name)) / 1024.0;
    return 0;
}

//! Starts the peak resident memory afresh from the memory in use now.
void ResetPeak() {
    std::ofstream ClearRefs("/proc/self/clear_refs");
    ClearRefs << "5";
}

//! The section with the most rows: the one the report is about.
const TReportSection& MainSection(const TReportModel& Model) {
    const TReportSection* Best = &Model.Sections.front();
    for (const TReportSection& Section : Model.Sections)
        if (Section.RowCount() > Best->RowCount())
            Best = &Section;
    return *Best;
}

//! Writes the detail texts of Section's rows as tab-separated lines; the seconds it took.
double WritePlainText(const TReportSection& Section, const fs::path& FileName) {
    const auto Start = std::chrono::steady_clock::now();
    std::vector<int> Columns;
    for (const TReportElement& Element : Section.Detail.Elements)
        if (!Element.Column.empty())
            Columns.push_back(Section.ColumnIndex(Element.Column));
    std::ofstream Out(FileName, std::ios::binary);
    const int Rows = Section.RowCount();
    std::string Line;
    for (int Row = 0; Row < Rows; ++Row) {
        Line.clear();
        for (std::size_t I = 0; I < Columns.size(); ++I) {
            if (I)
                Line += '\t';
            Line += Section.CellBytes(Row, Columns[I]);
        }
        Line += '\n';
        Out << Line;
    }
    Out.close();
    return SecondsSince(Start);
}

void MeasureReport(const char* Name, std::unique_ptr<TrptBase> (*Factory)(), const fs::path& Folder,
                   long long Findings) {
    const auto Start = std::chrono::steady_clock::now();
    std::unique_ptr<TrptBase> Report = Factory();
    const double Prepare = SecondsSince(Start);
    const TReportModel& Model = Report->GetReport();
    const double Plain = WritePlainText(MainSection(Model), Folder / "plain.txt");
    const int Rows = MainSection(Model).RowCount();

    const double Before = StatusMB("VmRSS:");
    ResetPeak();
    auto LayoutStart = std::chrono::steady_clock::now();
    TReportLayout Layout(Model);
    Layout.Run();
    const double LayoutTime = SecondsSince(LayoutStart);
    const QString Pdf = QString::fromStdString((Folder / "report.pdf").string());
    auto PdfStart = std::chrono::steady_clock::now();
    {
        QFile File(Pdf);
        if (!File.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the PDF file");
        QPdfWriter Writer(&File);
        Writer.setResolution(600);
        Writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        DrawReport(Layout, Writer);
    }
    const double PdfTime = SecondsSince(PdfStart);
    const double Peak = StatusMB("VmHWM:");
    const double PdfMB = static_cast<double>(fs::file_size(Pdf.toStdString())) / 1e6;
    const int Pages = Layout.PageCount();
    std::printf("%-15s %9lld %8d %6d %8.3f %8.3f %8.3f %8.1f %9.0f %8.0f %8.3f %7.1f %7.1f %10.2f\n", Name,
                Findings, Rows, Pages, Prepare, LayoutTime, PdfTime, PdfMB, Pages / LayoutTime,
                Pages / PdfTime, Plain, LayoutTime / Plain, PdfTime / Plain, Peak - Before);
    std::printf("%-15s layout us/row %.3f, PDF us/row %.3f\n", "", 1e6 * LayoutTime / std::max(Rows, 1),
                1e6 * PdfTime / std::max(Rows, 1));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication App(argc, argv);
    const TBenchSizes Sizes = BenchSizes(argc, argv, {{6000, 60000}, 0.1});
    const std::vector<long long>& Episodes = Sizes.Episodes;
    const double FaultShare = Sizes.FaultShare;
    const fs::path Folder = MakeBenchFolder("valdrix-bench-reports");
    if (Folder.empty())
        return 1;
    int Result = 0;
    try {
        PerformanceOptions().SetFileName((Folder / TPerformanceOptions::OptionsFileName).string());
        PerformanceOptions().SetErrorDetailReportMaxRecords(0);
        ::setenv("XDG_DATA_HOME", Folder.c_str(), 1);
        TPlyxValidationSystem& System = ValidationSystem();
        const fs::path Built = fs::path(VALDRIX_BINARY_DIR) / "bin" / "MetaData";
        System.InitializeWithMetadataPath(
            (fs::exists(Built / "Brelm") ? Built : fs::path(VALDRIX_SOURCE_DIR) / "MetaData").string() + "/");
        InstallProcessFile(&System);
        TRawDataCollectionValdrix* Collection = System.DataCollections()->FindByCode("BrelmFD1920");
        if (!Collection)
            throw std::runtime_error("The collection BrelmFD1920 is missing");
        std::printf("rules: %s\n", Collection->GetRulesPackageFileName() ? "package" : "scripts");
        std::printf("%-15s %9s %8s %6s %8s %8s %8s %8s %9s %8s %8s %7s %7s %10s\n", "report", "findings",
                    "rows", "pages", "prep s", "layout s", "PDF s", "PDF MB", "layout p/s", "PDF p/s",
                    "text s", "lay/txt", "pdf/txt", "peak+ MB");
        for (long long Count : Episodes) {
            const std::string File = (Folder / ("BrelmFD1920-" + std::to_string(Count) + ".txt")).string();
            TBrelmFD1920Generator Generator(*Collection->RecordSpecs, 20191101, FaultShare);
            Generator.Write(File, Count);
            System.ProcessFile(File, *Collection);
            const long long Findings =
                static_cast<long long>(System.CurrentFile()->GetErrors().ViewRowCount());
            MeasureReport("ErrorDetail(Id)", unitReports::CreateErrorDetailMondrelReport, Folder, Findings);
            MeasureReport("DatasetDetail", unitReports::CreateDatasetDetailReport, Folder, Findings);
            System.CloseFile();
            fs::remove(File);
        }
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        Result = 1;
    }
    std::error_code Error;
    fs::remove_all(Folder, Error);
    return Result;
}
