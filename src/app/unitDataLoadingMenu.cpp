/*
 * Links the data-loading plug-in to the main window. TQtUploadPrompter answers the plug-in's
 * questions with the program's prompter, the upload dialogs and the desktop, converting between
 * std::string and QString. WireDataLoading attaches the menu actions, and each one builds a fresh
 * plug-in with the window's validation system and a prompter for that single run.
 * RefillUploadDatabases lists the databases the plug-in reports and keeps the selected one only
 * when it is still in that list. In internal or development mode, wiring also fills the list and
 * reports interrupted uploads.
 */
#include "app/unitDataLoadingMenu.h"

#include "app/dialogBatchManager.h"
#include "app/dialogResubmissionAccept.h"
#include "app/dialogSectionFolder.h"
#include "app/dialogSpecifyOptions.h"
#include "app/formCreateMondrelHeader.h"
#include "app/formDataLoadFeedback.h"
#include "app/formMain.h"
#include "submission/unitDataLoadingPlugin.h"
#include "ui/unitDesktop.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitPlyxValidator.h"

#include <QFile>

namespace {

QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

} // namespace

void TQtUploadPrompter::Information(const std::string& Text) {
    Prompter().Information(Q(Text));
}

void TQtUploadPrompter::Warning(const std::string& Text) {
    Prompter().Warning(Q(Text));
}

std::optional<std::string> TQtUploadPrompter::InputText(const std::string& Title, const std::string& Prompt) {
    const std::optional<QString> Text = Prompter().InputText(Q(Title), Q(Prompt), QString());
    // A cancelled prompt gives nullopt, so the plug-in can tell it apart from an empty answer.
    return Text ? std::optional<std::string>(Text->toStdString()) : std::nullopt;
}

bool TQtUploadPrompter::EditSettings(const std::string&, TUploadSettingsValues& Values) {
    TdlgSpecifyOptions Dialog;
    Dialog.SetValues(Values);
    if (Prompter().RunModal(Dialog) != QDialog::Accepted)
        return false;
    // The dialog's values replace all of Values, so Production is saved first and put back,
    // keeping it out of the dialog's reach.
    const bool Production = Values.Production;
    Values = Dialog.Values();
    Values.Production = Production;
    return true;
}

bool TQtUploadPrompter::AcceptResubmission(const TResubmissionComparison& Comparison) {
    TdlgResubmissionAccept Dialog;
    Dialog.SetComparison(Comparison);
    return Prompter().RunModal(Dialog) == QDialog::Accepted;
}

std::optional<std::string> TQtUploadPrompter::SectionFolder() {
    TDlgSectionFolder Dialog;
    if (Prompter().RunModal(Dialog) != QDialog::Accepted)
        return std::nullopt;
    // The folder is returned in the byte form of a file name.
    return FileNameBytes(Dialog.Folder());
}

TConfirmAllAnswer TQtUploadPrompter::ConfirmAll(const std::string& Text) {
    switch (Prompter().ConfirmAll(Q(Text))) {
    case TUserPrompter::TConfirmAll::Yes:
        return TConfirmAllAnswer::Yes;
    case TUserPrompter::TConfirmAll::YesToAll:
        return TConfirmAllAnswer::YesToAll;
    case TUserPrompter::TConfirmAll::NoToAll:
        return TConfirmAllAnswer::NoToAll;
    // Any other answer, including one this switch does not list, counts as No.
    default:
        return TConfirmAllAnswer::No;
    }
}

std::optional<std::string> TQtUploadPrompter::SelectFolder(const std::string& Start) {
    const std::optional<QString> Folder =
        Prompter().ChooseFolder(QStringLiteral("Select folder"), QFile::decodeName(Start.c_str()));
    return Folder ? std::optional<std::string>(FileNameBytes(*Folder)) : std::nullopt;
}

void TQtUploadPrompter::OpenDocument(const std::string& FileName) {
    Desktop().OpenFile(QFile::decodeName(FileName.c_str()));
}

void MakeInteractive(TDataLoadingPlugin& Plugin, TUploadPrompter& Asker) {
    // The plug-in keeps only Asker's address, so Asker must stay alive for as long as the plug-in
    // may ask.
    Plugin.Prompter = &Asker;
    // Each call to the factory creates a new feedback window.
    Plugin.FeedbackFactory = [] { return std::make_unique<TfrmDataLoadFeedback>(); };
}

void RefillUploadDatabases(TfrmMain& Main) {
    TDataLoadingPlugin Plugin;
    Plugin.ValidationSystem = &Main.System();
    std::vector<std::string> Names;
    Plugin.GetDatabaseNames(Names);
    QStringList List;
    for (const std::string& Name : Names)
        List << Q(Name);
    const QString Selected = Q(Plugin.GetSelectedDatabaseName());
    // A selected name that is no longer in the list is passed as empty.
    Main.FillUploadDatabaseList(List, List.contains(Selected) ? Selected : QString(),
                                [](const QString& Name) {
                                    // Each choice goes through a new plug-in with no validation
                                    // system, used only to record the selected name.
                                    TDataLoadingPlugin Choice;
                                    Choice.SetSelectedDatabaseName(Name.toStdString());
                                });
}

void WireDataLoading(TfrmMain& Main) {
    Main.WireAction(QStringLiteral("actDataUpload"), [&Main] {
        TDataLoadingPlugin Plugin;
        TQtUploadPrompter Asker;
        Plugin.ValidationSystem = &Main.System();
        MakeInteractive(Plugin, Asker);
        Plugin.UploadCurrentFile();
    });
    Main.WireAction(QStringLiteral("actNewUploadDatabase"), [&Main] {
        TDataLoadingPlugin Plugin;
        TQtUploadPrompter Asker;
        Plugin.ValidationSystem = &Main.System();
        Plugin.Prompter = &Asker;
        const std::string Name = Plugin.NewUploadDatabase();
        // An empty name means no database was made, so neither the selection nor the list changes.
        if (Name.empty())
            return;
        Plugin.SetSelectedDatabaseName(Name);
        RefillUploadDatabases(Main);
    });
    const std::pair<const char*, const char*> Configure[] = {{"actConfigureUploadPathsMondrel", "Mondrel"},
                                                             {"actConfigureUploadPathsBrelm", "BrelmFD"},
                                                             {"actConfigureUploadPathsBrelm2", "Brelm2FD"},
                                                             {"actConfigureUploadPathsGantrel", "Gantrel"}};
    for (const auto& [Action, Prefix] : Configure)
        Main.WireAction(QString::fromLatin1(Action), [&Main, Prefix = std::string(Prefix)] {
            TDataLoadingPlugin Plugin;
            TQtUploadPrompter Asker;
            Plugin.ValidationSystem = &Main.System();
            Plugin.Prompter = &Asker;
            TUploadCommand* Command = Plugin.GetCommandForCollection(Prefix);
            Command->ReadSettings(false, false);
            Command->EditSettings();
        });
    Main.WireAction(QStringLiteral("actBatchValidation"), [&Main] {
        TdlgBatchValidation Dialog(Main.System(), &Main);
        Prompter().RunModal(Dialog);
    });
    Main.WireAction(QStringLiteral("actCreateMondrelData"), [&Main] {
        // The form has Main as its parent and is shown without a modal loop.
        auto* Form = new TfrmCreateMondrelData(&Main);
        Form->show();
    });
    if (Main.System().InternalMode() || Main.System().DevelopmentMode()) {
        RefillUploadDatabases(Main);
        QStringList Told;
        for (const std::string& Line : TDataLoadingPlugin().RecoverInterruptedUploads())
            Told << QString::fromStdString(Line);
        if (!Told.isEmpty())
            Prompter().Information(Told.join(QStringLiteral("\n\n")));
    }
}
