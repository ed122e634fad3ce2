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
#include "validation/unitValidatedDataFile.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

TValidatedDataFile& CurrentFile(TPlyxValidationSystem* System) {
    TValidatedDataFile* File = System ? System->CurrentFile() : nullptr;
    if (!File)
        throw Exception("No validated file is loaded");
    return *File;
}

TRawDataset& Dataset(TValidatedDataFile& File, const char* Name) {
    TRawDataset* Found = File.RawData() ? File.RawData()->FindDataset(Name) : nullptr;
    if (!Found)
        throw Exception(std::string("The file has no ") + Name);
    return *Found;
}

std::string DDMMYYYY(const QDate& Date) {
    char Text[16];
    std::snprintf(Text, sizeof Text, "%02d%02d%04d", Date.day(), Date.month(), Date.year());
    return Text;
}

//! Writes Value over Line at the field's columns (the line is lengthened with blanks when short).
void Overwrite(std::string& Line, const TRawFieldSpec& Field, const std::string& Value) {
    if (Field.Start < 1 || Field.Size < 1)
        return;
    const std::size_t Start = static_cast<std::size_t>(Field.Start - 1);
    const std::size_t Size = static_cast<std::size_t>(Field.Size);
    if (Line.size() < Start + Size)
        Line.resize(Start + Size, ' ');
    Line.replace(Start, Size,
                 Value.substr(0, Size) + std::string(Size > Value.size() ? Size - Value.size() : 0, ' '));
}

QDate LastOfMonth(const QDate& Date) {
    return QDate(Date.year(), Date.month(), Date.daysInMonth());
}

} // namespace

QDate MondrelDate(const std::string& Text) {
    QDate Date;
    if (Text.size() == 8 && Text.find_first_not_of("0123456789") == std::string::npos)
        Date =
            QDate(std::stoi(Text.substr(4, 4)), std::stoi(Text.substr(2, 2)), std::stoi(Text.substr(0, 2)));
    if (!Date.isValid())
        throw EConvertError("'" + Text + "' is not a valid date.");
    return Date;
}

std::string MonthFileNameFor(const std::string& Provider, const QDate& WindowStart) {
    char Suffix[8];
    std::snprintf(Suffix, sizeof Suffix, "%02d%d", WindowStart.month(), WindowStart.year() % 10);
    return Provider + "_Split." + Suffix;
}

bool TMondrelFileUtils::SplitMultiMonthFile(std::vector<std::string>& Messages) {
    TValidatedDataFile& File = CurrentFile(ValidationSystem);
    if (!StartsText(File.DataCollection().Code, "Mondrel"))
        return true;
    TRawDataset& Header = Dataset(File, "File Header");
    Header.First();
    const QDate From = MondrelDate(std::string(TrimView(Header.FieldByName("PeriodFrom").AsString())));
    const QDate To = MondrelDate(std::string(TrimView(Header.FieldByName("PeriodTo").AsString())));
    if (To <= LastOfMonth(QDate(From.year(), From.month(), 1)))
        return true;
    Messages.push_back(
        "There was more than one months data in the file. The file has been split into 2 or more "
        "files. Please validate individual files.");
    SplitByMonth(Messages);
    return false;
}

void TMondrelFileUtils::SplitByMonth(std::vector<std::string>& Messages) {
    TValidatedDataFile& File = CurrentFile(ValidationSystem);
    if (File.FileNames.Count() == 0)
        throw Exception("The validated file has no file name");
    DataFileName = File.FileNames[0];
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
    if (Provider.empty() || Provider == "." || Provider == "..")
        throw Exception("Invalid provider \"" + RawProvider + "\"; the file was not split.");
    std::string HeaderLine = Header.GetCurrentLineText();
    while (!HeaderLine.empty() && (HeaderLine.back() == '\r' || HeaderLine.back() == '\n'))
        HeaderLine.pop_back();

    struct TEpisode {
        QDate Separation;
        std::string Line;
    };
    std::vector<TEpisode> Episodes;
    TRawDataset* EpisodeRecords = File.RawData()->FindDataset("Episode Record");
    if (EpisodeRecords)
        for (EpisodeRecords->First(); !EpisodeRecords->Eof(); EpisodeRecords->Next()) {
            std::string Line = EpisodeRecords->GetCurrentLineText();
            while (!Line.empty() && (Line.back() == '\r' || Line.back() == '\n'))
                Line.pop_back();
            Episodes.push_back(
                {MondrelDate(std::string(TrimView(EpisodeRecords->FieldByName("SeparationDate").AsString()))),
                 std::move(Line)});
        }

    const fs::path Folder = fs::path(DataFileName).parent_path();
    WindowStart = From;
    WindowEnd = LastOfMonth(WindowStart);
    while (WindowStart <= To) {
        MonthFileName = (Folder / MonthFileNameFor(Provider, WindowStart)).string();
        std::string Body;
        EpisodeCount = 0;
        for (const TEpisode& Episode : Episodes)
            if (Episode.Separation >= WindowStart && Episode.Separation <= WindowEnd) {
                Body += Episode.Line + "\r\n";
                ++EpisodeCount;
            }
        if (EpisodeCount > 9999) {
            char Month[16];
            std::snprintf(Month, sizeof Month, "%02d/%04d", WindowStart.month(), WindowStart.year());
            throw Exception("Month " + std::string(Month) + " has " + std::to_string(EpisodeCount) +
                            " episodes; NumberOfRecords holds at most 9999.");
        }
        std::string Line = HeaderLine;
        Overwrite(Line, *FromField, DDMMYYYY(WindowStart));
        Overwrite(Line, *ToField, DDMMYYYY(WindowEnd));
        Overwrite(Line, *CountField, UtilityFunctions::PadLeft(std::to_string(EpisodeCount), 4, '0'));
        FilesAndFolderUtils::SaveFileAtomic(MonthFileName, Line + "\r\n" + Body);
        Messages.push_back("File Created: " + MonthFileName);
        WindowStart = WindowEnd.addDays(1);
        WindowEnd = LastOfMonth(WindowStart);
    }
}
