// The batch save options run on each validated file of a batch (PDF reports, upload, e-mail) and their list
// with the per-user flags of "Valdrix2BatchOptions.xml".
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

class TDataLoadingPlugin;
class TPlyxValidationSystem;
class TRawDataset;
class TValidatedDataFile;
class TrptBase;
class TBatchOptionList;

//! The document names of the two reports the export printed for the file in hand (the e-mail attaches them).
extern std::array<std::string, 2> PDFDocumentNameArray;
//! The outcome of the last e-mail attempt.
extern std::string EmailInfo;

//! Lends a validated file to a validation system as its current file while it lives, and puts the file lent
//! before back on every path.
class TCurrentFileGuard {
public:
    TCurrentFileGuard(TPlyxValidationSystem& System, TValidatedDataFile& File);
    ~TCurrentFileGuard();
    TCurrentFileGuard(const TCurrentFileGuard&) = delete;
    TCurrentFileGuard& operator=(const TCurrentFileGuard&) = delete;

private:
    TPlyxValidationSystem& FSystem;
    TValidatedDataFile* FPrevious;
};

//! One save option: a name, whether it is on, and its work on a validated file.
class TBatchFileSaveOption {
public:
    TBatchFileSaveOption(TBatchOptionList& OptionList, std::string Name);
    virtual ~TBatchFileSaveOption();
    TBatchFileSaveOption(const TBatchFileSaveOption&) = delete;
    TBatchFileSaveOption& operator=(const TBatchFileSaveOption&) = delete;

    //! The option's work on File; findings are banked as processing messages.
    virtual void Execute(TValidatedDataFile& File) = 0;
    //! What a failure of this option means ("Report export failed").
    virtual std::string FailureText() const = 0;
    //! What does not happen when this option is not run ("Email Not Out.").
    virtual std::string NotRunText() const = 0;

    std::string Name;             //!< the name shown and the options file's key
    bool Enabled = true;          //!< the option runs
    TBatchOptionList& OptionList; //!< the owning list
};

//! Prints the file's validation reports to PDF files in the documents folder.
class TBatchFileSaveOption_ExportReport : public TBatchFileSaveOption {
public:
    using TBatchFileSaveOption::TBatchFileSaveOption;
    //! Writes the prepared Report as "<documents folder>/<document name>.pdf"; its notices are banked.
    void PrintReportToPDF(TValidatedDataFile& File, std::unique_ptr<TrptBase> Report);
    //! The document name of the report printed last.
    std::string DocumentName;
};

//! The department's export: the validation summary and a second report chosen by the collection.
class TBatchFileSaveOption_KorvaneExportValidationReport : public TBatchFileSaveOption_ExportReport {
public:
    explicit TBatchFileSaveOption_KorvaneExportValidationReport(TBatchOptionList& OptionList);
    void Execute(TValidatedDataFile& File) override;
    std::string FailureText() const override;
    std::string NotRunText() const override;
};

//! Uploads the file into the selected upload database in batch mode, unless the file is plainly unfit.
class TBatchFileSaveOption_KorvaneSubmissionUpload : public TBatchFileSaveOption {
public:
    explicit TBatchFileSaveOption_KorvaneSubmissionUpload(TBatchOptionList& OptionList);
    ~TBatchFileSaveOption_KorvaneSubmissionUpload() override;
    void Execute(TValidatedDataFile& File) override;
    std::string FailureText() const override;
    std::string NotRunText() const override;
    //! The plug-in, made at the first upload and kept for the batch.
    std::unique_ptr<TDataLoadingPlugin> Plugin;
};

//! E-mails the reports to the provider or insurer.
class TBatchFileSaveOption_KorvaneEmailValidationReports : public TBatchFileSaveOption {
public:
    explicit TBatchFileSaveOption_KorvaneEmailValidationReports(TBatchOptionList& OptionList);
    void Execute(TValidatedDataFile& File) override;
    std::string FailureText() const override;
    std::string NotRunText() const override;
};

//! The save options of a batch in their fixed order, with their flags.
class TBatchOptionList {
public:
    //! The three options in internal mode ("/PX" or "/DEVELOPMENT"), else none.
    explicit TBatchOptionList(TPlyxValidationSystem& System);
    ~TBatchOptionList();
    TBatchOptionList(const TBatchOptionList&) = delete;
    TBatchOptionList& operator=(const TBatchOptionList&) = delete;

    int Count() const { return static_cast<int>(FOptions.size()); }
    TBatchFileSaveOption& Items(int Index) const { return *FOptions.at(static_cast<std::size_t>(Index)); }
    //! The first option named exactly Name; null when none.
    TBatchFileSaveOption* FindByName(const std::string& Name) const;
    //! Reads the flags: an option is on when its value (default "TRUE") is exactly "TRUE".
    void Load();
    //! Writes "TRUE" or "FALSE" for every option.
    void Save();
    //! Resets the values one file hands to the next option, deletes the report files of the private temporary
    //! folder, then runs the enabled options in order on File. An option's exception passes on and the later
    //! options are not run; NotRun then says, for each enabled one, what did not happen.
    void RunAll(TValidatedDataFile& File);
    //! The notes of the options the last RunAll did not run after a failure, in order.
    const std::vector<std::string>& NotRun() const { return FNotRun; }

    //! The options file in the user's data folder.
    static std::string GetOptionsFileName();
    //! The key of an option's name: characters other than letters, digits, "_", "-" and "." become "_".
    static std::string OptionKey(const std::string& Name);
    //! The folder the PDF reports are written to and attached from: the user's documents folder, made (mode
    //! 0700) when missing.
    static std::string ReportFolder();

    TPlyxValidationSystem& System; //!< whose current file the options lend
    std::string UserFolder;        //!< the user's data folder
    std::string TempFolder;        //!< the program's private temporary folder

private:
    std::vector<std::unique_ptr<TBatchFileSaveOption>> FOptions;
    std::vector<std::string> FNotRun;
};
