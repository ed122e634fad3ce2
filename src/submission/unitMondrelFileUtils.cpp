/*
 * Splits the current validated file, when its header period spans several months, into one file
 * per month beside the data file. SplitMultiMonthFile checks the collection code and the header
 * period, then calls SplitByMonth. SplitByMonth reads PeriodFrom, PeriodTo and Provider from the
 * header, builds the month windows with MonthsOf and puts each episode line into one of them with
 * PlaceEpisodes. It then rewrites the header line for each month and checks any existing month
 * files with CheckExistingFiles. All of these refusals come before the first write, so only a
 * failing write leaves some month files behind.
 */
#include "submission/unitMondrelFileUtils.h"

#include "common/Exceptions.h"
#include "common/unitTextUtils.h"
#include "common/unitUtility.h"
#include "foundation/unitFilesAndFolders.h"
#include "metadata/unitRawDataCollectionsValdrix.h"
#include "metadata/unitRawDataSpecs.h"
#include "rawdata/UnitRawDataValdrix.h"
#include "rawdata/unitRawDataset.h"
#include "validation/unitPlyxValidator.h"
#include "validation/unitResultsSummaries.h"
#include "validation/unitSummaryDatasets.h"
#include "validation/unitValidatedDataFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A null System is treated like a system with no file loaded; throwing here lets every caller work
// with a reference.
TValidatedDataFile& CurrentFile(TPlyxValidationSystem* System) {
    TValidatedDataFile* File = System ? System->CurrentFile() : nullptr;
    if (!File)
        throw Exception("No validated file is loaded");
    return *File;
}

// Throws, naming the record, both when the file has no raw data and when it has no dataset of that
// record name.
TRawDataset& Dataset(TValidatedDataFile& File, const char* Name) {
    TRawDataset* Found = File.RawData() ? File.RawData()->FindDataset(Name) : nullptr;
    if (!Found)
        throw Exception(std::string("The file has no ") + Name);
    return *Found;
}

// 5 March 2009 gives "05032009", the form MondrelDate reads back.
std::string DDMMYYYY(const QDate& Date) {
    char Text[16];
    std::snprintf(Text, sizeof Text, "%02d%02d%04d", Date.day(), Date.month(), Date.year());
    return Text;
}

//! Writes Value over Line at the field's columns (the line is lengthened with blanks when short).
void Overwrite(std::string& Line, const TRawFieldSpec& Field, const std::string& Value) {
    // Start is 1-based; a field with no position or no size leaves the line as it is.
    if (Field.Start < 1 || Field.Size < 1)
        return;
    const std::size_t Start = static_cast<std::size_t>(Field.Start - 1);
    const std::size_t Size = static_cast<std::size_t>(Field.Size);
    if (Line.size() < Start + Size)
        Line.resize(Start + Size, ' ');
    // A longer Value is cut to Size and a shorter one is padded with blanks on the right, so the
    // field keeps its width: Size 4 and "12" give "12  ".
    Line.replace(Start, Size,
                 Value.substr(0, Size) + std::string(Size > Value.size() ? Size - Value.size() : 0, ' '));
}

// 10/02/2009 gives 28/02/2009.
QDate LastOfMonth(const QDate& Date) {
    return QDate(Date.year(), Date.month(), Date.daysInMonth());
}

std::string Slashed(const QDate& Date) {
    char Text[16];
    std::snprintf(Text, sizeof Text, "%02d/%02d/%04d", Date.day(), Date.month(), Date.year());
    return Text;
}

// Strips any run of trailing CR and LF, so each line of a month file ends in exactly one "\r\n".
std::string WithoutLineEnd(std::string Line) {
    while (!Line.empty() && (Line.back() == '\r' || Line.back() == '\n'))
        Line.pop_back();
    return Line;
}

//! One month file of a split: its window, name, the episodes it takes and, once they are placed, its text.
struct TMonth {
    // First day of the window: the period start for the first month, otherwise the first of the
    // month.
    QDate Start;
    // Last day of the window: the month end, or the period end for the last month.
    QDate End;
    std::string FileName;
    // The episode lines of the month, each ending "\r\n".
    std::string Body;
    // Written into NumberOfRecords and checked against 9999.
    int Episodes = 0;
    std::string Text;      // the header line and the episodes, as the split writes them
    bool UpToDate = false; // the month file is there already, holding exactly Text
};

//! The month windows that cover From to To exactly, each named in Folder; refuses a period whose names
//! repeat.
std::vector<TMonth> MonthsOf(const fs::path& Folder, const std::string& Provider, const QDate& From,
                             const QDate& To) {
    std::vector<TMonth> Months;
    std::set<std::string> Names;
    // Windows run in ascending order, which the binary search in PlaceEpisodes needs; 15/01/2009
    // to 10/03/2009 gives 15/01–31/01, 01/02–28/02 and 01/03–10/03.
    for (QDate Start = From; Start <= To;) {
        const QDate End = std::min(LastOfMonth(Start), To);
        const std::string Name = MonthFileNameFor(Provider, Start);
        // Names keep only the last digit of the year, so January 2009 and January 2019 both give
        // "_Split.019" and the period is refused.
        if (!Names.insert(Name).second)
            throw Exception("The file was not split: the period " + Slashed(From) + " to " + Slashed(To) +
                            " gives the month file name " + Name +
                            " to more than one month (month files are named by the month and the last digit "
                            "of the year).");
        Months.push_back({Start, End, (Folder / Name).string(), {}, 0, {}, false});
        // After the clipped last window, Start passes To and the loop ends.
        Start = End.addDays(1);
    }
    return Months;
}

enum class TMonthFileState { Missing, UpToDate, Differs };

//! What stands at a month file's name: nothing, a regular file holding exactly Text (read only once it is
//! known to be a regular file of Text's size), or anything else.
TMonthFileState StateOfMonthFile(const std::string& FileName, const std::string& Text) {
    std::error_code Error;
    // symlink_status does not follow a link, so a link standing at the name counts as Differs and
    // is never read through.
    const fs::file_status Status = fs::symlink_status(FileName, Error);
    if (Status.type() == fs::file_type::not_found)
        return TMonthFileState::Missing;
    if (!fs::is_regular_file(Status))
        return TMonthFileState::Differs;
    // Comparing sizes first avoids reading a file that cannot match.
    const std::uintmax_t Size = fs::file_size(FileName, Error);
    if (Error || Size != Text.size())
        return TMonthFileState::Differs;
    try {
        TRegularFileStream In(FileName);
        return In.ReadAll() == Text ? TMonthFileState::UpToDate : TMonthFileState::Differs;
    } catch (const std::exception&) {
        return TMonthFileState::Differs;
    }
}

//! Marks the month files that a split done before left exactly as this one would write them; refuses the
//! split, naming them, when any other month file is there already.
void CheckExistingFiles(std::vector<TMonth>& Months) {
    std::string Differing;
    // Every month is checked before the throw, so the message names all the conflicting files at
    // once.
    for (TMonth& Month : Months) {
        const TMonthFileState State = StateOfMonthFile(Month.FileName, Month.Text);
        Month.UpToDate = State == TMonthFileState::UpToDate;
        if (State == TMonthFileState::Differs)
            Differing += "\n" + Month.FileName;
    }
    if (!Differing.empty())
        throw Exception(
            "The file was not split: month files of its period already exist and are not replaced:" +
            Differing);
}

//! Puts every Episode Record line into the month of its separation date; refuses, naming them, the episodes
//! that fall in no month, and a month of more episodes than NumberOfRecords holds.
void PlaceEpisodes(TValidatedDataFile& File, const QDate& From, const QDate& To,
                   std::vector<TMonth>& Months) {
    // Caps how many unplaced episodes the message lists; the rest are counted as "and N more".
    constexpr std::size_t cNamedAtMost = 20;
    std::vector<std::string> Unplaced;
    TRawDataset* Episodes = File.RawData()->FindDataset("Episode Record");
    // With no Episode Record dataset, every month file gets only its header line and a count of
    // 0000.
    if (Episodes)
        for (Episodes->First(); !Episodes->Eof(); Episodes->Next()) {
            const std::string Text =
                std::string(TrimView(Episodes->FieldByName("SeparationDate").AsString()));
            const std::string Where = "line " + std::to_string(Episodes->GetCurrentLineNo());
            QDate Separation;
            try {
                // A bad date is collected rather than thrown, so all bad lines are reported
                // together.
                Separation = MondrelDate(Text);
            } catch (const EConvertError&) {
                Unplaced.push_back(Where + " (separation date '" + Text + "' is not a valid date)");
                continue;
            }
            if (Separation < From || Separation > To) {
                Unplaced.push_back(Where + " (separated " + Slashed(Separation) + ")");
                continue;
            }
            // upper_bound finds the first window starting after Separation, and the one before it
            // holds the date. Separation is at least From, the first window's start, so prev never
            // steps before begin. For windows starting 15/01, 01/02 and 01/03, the date 10/02
            // stops at 01/03 and prev gives 01/02.
            auto Month = std::prev(std::upper_bound(
                Months.begin(), Months.end(), Separation,
                [](const QDate& Date, const TMonth& Window) { return Date < Window.Start; }));
            Month->Body += WithoutLineEnd(Episodes->GetCurrentLineText()) + "\r\n";
            ++Month->Episodes;
        }
    // Thrown before any month file is looked at or written.
    if (!Unplaced.empty()) {
        std::string Text = "The file was not split: " + std::to_string(Unplaced.size()) +
                           (Unplaced.size() == 1 ? " episode falls" : " episodes fall") +
                           " in no month of its period " + Slashed(From) + " to " + Slashed(To) + ":";
        for (std::size_t Index = 0; Index < Unplaced.size() && Index < cNamedAtMost; ++Index)
            Text += "\n" + Unplaced[Index];
        if (Unplaced.size() > cNamedAtMost)
            Text += "\nand " + std::to_string(Unplaced.size() - cNamedAtMost) + " more";
        throw Exception(Text);
    }
    for (const TMonth& Month : Months)
        if (Month.Episodes > 9999) {
            char Name[16];
            std::snprintf(Name, sizeof Name, "%02d/%04d", Month.Start.month(), Month.Start.year());
            throw Exception("Month " + std::string(Name) + " has " + std::to_string(Month.Episodes) +
                            " episodes; NumberOfRecords holds at most 9999. The file was not split.");
        }
}

std::int32_t UnidentifiedLineCount(TValidatedDataFile& File) {
    // Zero when the file has no summaries.
    return File.Summaries() ? File.Summaries()->GetAggregatedSummary().UnidentifiedLines() : 0;
}

} // namespace

QDate MondrelDate(const std::string& Text) {
    QDate Date;
    // Day, month, year: "05032009" is 5 March 2009. Text that is not exactly eight digits leaves
    // Date invalid, and so does an impossible date such as "31022009"; both throw.
    if (Text.size() == 8 && Text.find_first_not_of("0123456789") == std::string::npos)
        Date =
            QDate(std::stoi(Text.substr(4, 4)), std::stoi(Text.substr(2, 2)), std::stoi(Text.substr(0, 2)));
    if (!Date.isValid())
        throw EConvertError("'" + Text + "' is not a valid date.");
    return Date;
}

std::string MonthFileNameFor(const std::string& Provider, const QDate& WindowStart) {
    char Suffix[8];
    // Provider "ABC" and a window starting in March 2009 give "ABC_Split.039".
    std::snprintf(Suffix, sizeof Suffix, "%02d%d", WindowStart.month(), WindowStart.year() % 10);
    return Provider + "_Split." + Suffix;
}

bool TMondrelFileUtils::SplitMultiMonthFile(std::vector<std::string>& Messages) {
    TValidatedDataFile& File = CurrentFile(ValidationSystem);
    // Files of other collections are left whole and reported as not split.
    if (!StartsText(File.DataCollection().Code, "Mondrel"))
        return true;
    TRawDataset& Header = Dataset(File, "File Header");
    Header.First();
    const QDate From = MondrelDate(std::string(TrimView(Header.FieldByName("PeriodFrom").AsString())));
    const QDate To = MondrelDate(std::string(TrimView(Header.FieldByName("PeriodTo").AsString())));
    // A period ending within From's month is not split: 05/03/2009 to 31/03/2009 returns true, and
    // so does a To before From.
    if (To <= LastOfMonth(QDate(From.year(), From.month(), 1)))
        return true;
    std::vector<std::string> Lines;
    // A split that finds every month file up to date has split nothing: it only names them.
    if (SplitByMonth(Lines) > 0)
        Messages.push_back(
            "There was more than one months data in the file. The file has been split into 2 or more "
            "files. Please validate individual files.");
    // The per-month lines and the unidentified-line count follow the split notice.
    Messages.insert(Messages.end(), Lines.begin(), Lines.end());
    return false;
}

int TMondrelFileUtils::SplitByMonth(std::vector<std::string>& Messages) {
    TValidatedDataFile& File = CurrentFile(ValidationSystem);
    // The folder of the first file name decides where the month files go.
    if (File.FileNames.Count() == 0)
        throw Exception("The validated file has no file name");
    DataFileName = File.FileNames[0];
    // The header field specs give the column positions, so each month's header line is the
    // original line with only these three fields overwritten.
    TRawRecordSpec* Spec = File.DataCollection().RecordSpecs
                               ? File.DataCollection().RecordSpecs->FindRecordSpec("File Header")
                               : nullptr;
    TRawFieldSpec* FromField = Spec ? Spec->FindField("PeriodFrom") : nullptr;
    TRawFieldSpec* ToField = Spec ? Spec->FindField("PeriodTo") : nullptr;
    TRawFieldSpec* CountField = Spec ? Spec->FindField("NumberOfRecords") : nullptr;
    if (!FromField || !ToField || !CountField)
        throw Exception("The File Header has no PeriodFrom, PeriodTo or NumberOfRecords field");

    TRawDataset& Header = Dataset(File, "File Header");
    Header.First();
    const QDate From = MondrelDate(std::string(TrimView(Header.FieldByName("PeriodFrom").AsString())));
    const QDate To = MondrelDate(std::string(TrimView(Header.FieldByName("PeriodTo").AsString())));
    const std::string RawProvider = std::string(TrimView(Header.FieldByName("Provider").AsString()));
    const std::string Provider = RemoveIllegalFolderChars(RawProvider);
    // An empty provider, or one that is only "." or "..", is refused before any window is built.
    if (Provider.empty() || Provider == "." || Provider == "..")
        throw Exception("Invalid provider \"" + RawProvider + "\"; the file was not split.");
    // The header line is the template for every month's header.
    const std::string HeaderLine = WithoutLineEnd(Header.GetCurrentLineText());

    const fs::path Folder = fs::path(DataFileName).parent_path();
    std::vector<TMonth> Months = MonthsOf(Folder, Provider, From, To);
    PlaceEpisodes(File, From, To, Months);
    for (TMonth& Month : Months) {
        std::string Line = HeaderLine;
        Overwrite(Line, *FromField, DDMMYYYY(Month.Start));
        Overwrite(Line, *ToField, DDMMYYYY(Month.End));
        // 37 episodes give "0037".
        Overwrite(Line, *CountField, UtilityFunctions::PadLeft(std::to_string(Month.Episodes), 4, '0'));
        Month.Text = Line + "\r\n" + Month.Body;
    }
    // Runs after Text is built, because up to date means holding exactly that text.
    CheckExistingFiles(Months);

    std::vector<std::string> Written;
    try {
        for (TMonth& Month : Months) {
            // The member fields follow the month in hand as the loop goes.
            WindowStart = Month.Start;
            WindowEnd = Month.End;
            MonthFileName = Month.FileName;
            EpisodeCount = Month.Episodes;
            // A month file that is up to date is neither rewritten nor counted, so running the
            // split again returns 0 and shows no split notice.
            if (Month.UpToDate) {
                Messages.push_back("File Up To Date: " + MonthFileName);
                continue;
            }
            FilesAndFolderUtils::SaveFileAtomic(MonthFileName, Month.Text);
            Written.push_back(MonthFileName);
            Messages.push_back("File Created: " + MonthFileName);
        }
    } catch (const std::exception& Error) {
        std::string Text = std::string(Error.what()) + "\nThe split stopped; ";
        if (Written.empty())
            Text += "no month file was written.";
        else
            Text += "these month files were written before the error and stay:";
        for (const std::string& Name : Written)
            Text += "\nFile Created: " + Name;
        throw Exception(Text);
    }
    // Unidentified lines belong to no dataset and so reach no month file; they are reported only
    // after every write has succeeded.
    if (const std::int32_t Unidentified = UnidentifiedLineCount(File); Unidentified > 0)
        Messages.push_back(std::to_string(Unidentified) +
                           (Unidentified == 1 ? " unidentified line was" : " unidentified lines were") +
                           " left out of the month files.");
    return static_cast<int>(Written.size());
}
