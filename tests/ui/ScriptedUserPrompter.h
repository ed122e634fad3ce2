// Test support of the windows: a prompter that answers from a script and records every prompt, and a desktop
// that records what it was asked to open.
#pragma once

#include "ui/unitDesktop.h"
#include "ui/unitUserPrompter.h"

#include <QColor>
#include <QDialog>
#include <QDir>
#include <QFont>
#include <QPrinter>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

//! QStrings in test messages as text.
inline void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace valtest {

//! The kinds of prompt.
enum class TPrompt {
    Information,
    Error,
    Confirm,
    WarningOk,
    InputText,
    ChooseFolder,
    ChooseOpenFile,
    ChooseColor,
    ChooseFont,
    RunModal,
    ChooseSaveFile,
    ChoosePrinter,
    ConfirmAll,
    ConfirmYesCancel,
    SaveChanges,
    WarningProceed,
    Warning
};

//! The name of a prompt kind, for messages and recorded prompts.
inline const char* PromptName(TPrompt Kind) {
    static const char* const Names[] = {
        "Information",    "Error",          "Confirm",     "WarningOk",        "InputText",
        "ChooseFolder",   "ChooseOpenFile", "ChooseColor", "ChooseFont",       "RunModal",
        "ChooseSaveFile", "ChoosePrinter",  "ConfirmAll",  "ConfirmYesCancel", "SaveChanges",
        "WarningProceed", "Warning"};
    return Names[static_cast<int>(Kind)];
}

//! One prompt as it was asked: its kind and text (the dialog's object name for RunModal).
struct TAskedPrompt {
    TPrompt Kind;
    QString Text;
    bool operator==(const TAskedPrompt&) const = default;
};

inline std::ostream& operator<<(std::ostream& Out, const TAskedPrompt& Prompt) {
    return Out << PromptName(Prompt.Kind) << " \"" << Prompt.Text.toStdString() << "\"";
}

//! The answer to an expected prompt.
struct TPromptAnswer {
    //! The answer in the order of the members; what is left out is OK, empty, 0 or Yes.
    TPromptAnswer(bool Yes = true, QString Chosen = {}, QColor ColorChosen = {}, QFont FontChosen = {},
                  int TypeChosen = 0, TUserPrompter::TConfirmAll Button = TUserPrompter::TConfirmAll::Yes)
        : Accept(Yes), Text(std::move(Chosen)), Color(ColorChosen), Font(std::move(FontChosen)),
          Index(TypeChosen), All(Button) {}

    bool Accept;  //!< Yes / OK; false for No / Cancel
    QString Text; //!< the text typed, the file or folder chosen, or the PDF file a printer writes
    QColor Color; //!< the colour chosen
    QFont Font;   //!< the font chosen
    int Index;    //!< the file type chosen in a save dialog (from 0)
    TUserPrompter::TConfirmAll All; //!< the button of ConfirmAll
};

//! Installed for its lifetime as the program's prompter. Expected prompts are answered in order; an
//! unexpected prompt fails the test and is answered No or Cancel; an expected prompt never asked fails the
//! test at the end. RunModal is answered by the handler of the dialog's object name.
class TScriptedUserPrompter : public TUserPrompter {
public:
    //! Handles a dialog shown modally: fills its widgets and returns its result (QDialog::Accepted or
    //! Rejected).
    using TModalHandler = std::function<int(QDialog& Dialog)>;

    TScriptedUserPrompter() { SetPrompter(this); }
    ~TScriptedUserPrompter() override {
        SetPrompter(nullptr);
        for (const auto& Left : FExpected)
            ADD_FAILURE() << "expected prompt never asked: " << TAskedPrompt{Left.Kind, Left.Text};
    }
    TScriptedUserPrompter(const TScriptedUserPrompter&) = delete;
    TScriptedUserPrompter& operator=(const TScriptedUserPrompter&) = delete;

    //! Expects the prompt Kind with exactly Text (for InputText, ChooseFolder and ChooseOpenFile: the
    //! caption; for ChooseColor and ChooseFont: empty) and gives Answer.
    void Expect(TPrompt Kind, const QString& Text, TPromptAnswer Answer = {}) {
        FExpected.push_back({Kind, Text, std::move(Answer)});
    }
    //! Answers every RunModal of a dialog named ObjectName with Handler.
    void OnModal(const QString& ObjectName, TModalHandler Handler) {
        FHandlers[ObjectName] = std::move(Handler);
    }
    //! Every prompt asked, in order.
    const std::vector<TAskedPrompt>& Asked() const { return FAsked; }
    //! True when every expected prompt was asked.
    bool AllAsked() const { return FExpected.empty(); }
    //! Forgets the prompts asked so far.
    void ClearAsked() { FAsked.clear(); }

    void Information(const QString& Text) override { Ask(TPrompt::Information, Text); }
    void Error(const QString& Text) override { Ask(TPrompt::Error, Text); }
    void Warning(const QString& Text) override { Ask(TPrompt::Warning, Text); }
    bool Confirm(const QString& Text) override { return Ask(TPrompt::Confirm, Text).Accept; }
    bool WarningOk(const QString& Text) override { return Ask(TPrompt::WarningOk, Text).Accept; }
    bool ConfirmYesCancel(const QString& Text) override {
        return Ask(TPrompt::ConfirmYesCancel, Text).Accept;
    }
    //! Answered Save when accepted, else Discard when the answer's text is "Discard", else Cancel.
    TSaveChanges AskSaveChanges(const QString& Text) override {
        const TPromptAnswer Answer = Ask(TPrompt::SaveChanges, Text);
        return Answer.Accept                              ? TSaveChanges::Save
               : Answer.Text == QStringLiteral("Discard") ? TSaveChanges::Discard
                                                          : TSaveChanges::Cancel;
    }
    //! Expected with the text, a new line and the caption of the proceed button.
    bool WarningProceed(const QString& Text, const QString& Proceed) override {
        return Ask(TPrompt::WarningProceed, Text + QLatin1Char('\n') + Proceed).Accept;
    }
    TConfirmAll ConfirmAll(const QString& Text) override {
        const TPromptAnswer Answer = Ask(TPrompt::ConfirmAll, Text);
        return Answer.Accept ? Answer.All : TConfirmAll::No;
    }
    std::optional<QString> InputText(const QString& Caption, const QString&, const QString&) override {
        return TextAnswer(Ask(TPrompt::InputText, Caption));
    }
    std::optional<QString> ChooseFolder(const QString& Caption, const QString&) override {
        return TextAnswer(Ask(TPrompt::ChooseFolder, Caption));
    }
    std::optional<QString> ChooseOpenFile(const QString& Caption, const QString&, const QString&) override {
        return TextAnswer(Ask(TPrompt::ChooseOpenFile, Caption));
    }
    std::optional<QString> ChooseOpenFileFiltered(const QString& Caption, const QString& Start,
                                                  const QStringList& Filters, int Selected) override {
        LastOpenStart = Start;
        LastOpenFilters = Filters;
        LastOpenSelected = Selected;
        return TextAnswer(Ask(TPrompt::ChooseOpenFile, Caption));
    }
    //! The start, the filters and the preselected filter of the last filtered open dialog.
    QString LastOpenStart;
    QStringList LastOpenFilters;
    int LastOpenSelected = -1;
    std::optional<std::pair<QString, int>> ChooseSaveFile(const QString& Caption, const QString& Start,
                                                          const QStringList&, int Selected) override {
        LastSaveStart = Start;
        LastSaveSelected = Selected;
        const TPromptAnswer Answer = Ask(TPrompt::ChooseSaveFile, Caption);
        return Answer.Accept ? std::optional<std::pair<QString, int>>({Answer.Text, Answer.Index})
                             : std::nullopt;
    }
    //! The start and preselected file type of the last save dialog.
    QString LastSaveStart;
    int LastSaveSelected = -1;
    std::optional<QColor> ChooseColor(const QColor&) override {
        const TPromptAnswer Answer = Ask(TPrompt::ChooseColor, QString());
        return Answer.Accept ? std::optional<QColor>(Answer.Color) : std::nullopt;
    }
    std::optional<QFont> ChooseFont(const QFont&) override {
        const TPromptAnswer Answer = Ask(TPrompt::ChooseFont, QString());
        return Answer.Accept ? std::optional<QFont>(Answer.Font) : std::nullopt;
    }
    //! Expected with the printer's document name; an accepted answer prints to the PDF file of its text.
    bool ChoosePrinter(QPrinter& Printer) override {
        const TPromptAnswer Answer = Ask(TPrompt::ChoosePrinter, Printer.docName());
        if (Answer.Accept) {
            Printer.setOutputFormat(QPrinter::PdfFormat);
            Printer.setOutputFileName(Answer.Text);
        }
        return Answer.Accept;
    }
    //! The default printer: a PDF printer writing DefaultPrinterFile; none while that is empty.
    std::unique_ptr<QPrinter> DefaultPrinter() override {
        if (DefaultPrinterFile.isEmpty())
            return nullptr;
        auto Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        Printer->setOutputFormat(QPrinter::PdfFormat);
        Printer->setOutputFileName(DefaultPrinterFile);
        return Printer;
    }
    //! The PDF file the default printer writes; empty for no default printer.
    QString DefaultPrinterFile;
    int RunModal(QDialog& Dialog) override {
        FAsked.push_back({TPrompt::RunModal, Dialog.objectName()});
        const auto Handler = FHandlers.find(Dialog.objectName());
        if (Handler == FHandlers.end()) {
            ADD_FAILURE() << "unexpected modal dialog " << Dialog.objectName().toStdString();
            return QDialog::Rejected;
        }
        return Handler->second(Dialog);
    }

private:
    struct TExpected {
        TPrompt Kind;
        QString Text;
        TPromptAnswer Answer;
    };

    TPromptAnswer Ask(TPrompt Kind, const QString& Text) {
        FAsked.push_back({Kind, Text});
        if (FExpected.empty() || FExpected.front().Kind != Kind || FExpected.front().Text != Text) {
            ADD_FAILURE() << "unexpected prompt " << TAskedPrompt{Kind, Text};
            return TPromptAnswer{false, {}, {}, {}, 0, TConfirmAll::No};
        }
        TPromptAnswer Answer = FExpected.front().Answer;
        FExpected.pop_front();
        return Answer;
    }
    static std::optional<QString> TextAnswer(const TPromptAnswer& Answer) {
        return Answer.Accept ? std::optional<QString>(Answer.Text) : std::nullopt;
    }

    std::deque<TExpected> FExpected;
    std::vector<TAskedPrompt> FAsked;
    std::map<QString, TModalHandler> FHandlers;
};

//! Installed for its lifetime as the program's desktop; records the files opened and the help pages shown.
class TRecordingDesktop : public TDesktop {
public:
    TRecordingDesktop() { SetDesktop(this); }
    ~TRecordingDesktop() override { SetDesktop(nullptr); }
    TRecordingDesktop(const TRecordingDesktop&) = delete;
    TRecordingDesktop& operator=(const TRecordingDesktop&) = delete;

    void OpenFile(const QString& FileName) override { Opened.push_back(FileName); }
    void ShowHelp(const QString& FileName) override { Help.push_back(FileName); }
    int SendMail(const QString& FileName, const QString& Subject) override {
        Mails.push_back({FileName, Subject});
        return MailResult;
    }

    std::vector<QString> Opened;                    //!< files opened, in order
    std::vector<QString> Help;                      //!< help pages shown, in order
    std::vector<std::pair<QString, QString>> Mails; //!< files mailed and their subjects, in order
    int MailResult = 0;                             //!< what SendMail answers
};

//! Saves a picture of Widget as Name.png in the test output folder, for a person to look at; its path.
inline QString SavePicture(QWidget& Widget, const QString& Name) {
    const QString Folder = QStringLiteral(VALDRIX_TEST_OUTPUT_DIR);
    QDir().mkpath(Folder);
    const QString Path = Folder + QLatin1Char('/') + Name + QStringLiteral(".png");
    EXPECT_TRUE(Widget.grab().save(Path)) << Path.toStdString();
    return Path;
}

} // namespace valtest
