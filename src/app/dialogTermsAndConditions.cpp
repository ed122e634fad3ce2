/*
 * Decides whether the terms dialog is due at start, and runs it. TermsToBeShown compares a stored
 * switch-off flag and stamp with the terms file's current modification time. A switch-off
 * therefore lasts only until the file changes. The dialog shows the HTML file, and accept with the
 * tick set writes the flag and the stamp that TermsToBeShown later compares against.
 */
#include "app/dialogTermsAndConditions.h"

#include "common/Exceptions.h"
#include "foundation/unitFilesAndFolders.h"
#include "ui/unitApplicationTitle.h"
#include "validation/unitPlyxValidator.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

long long TermsFileStamp(const QString& FileName) {
    const QFileInfo Info(FileName);
    // A missing, non-file or unreadable path yields -1, so its stamp text is "-1".
    if (!Info.isFile() || !Info.isReadable())
        return -1;
    return Info.lastModified().toSecsSinceEpoch();
}

// Without the file nothing is shown, whatever the stored options say.
bool TermsToBeShown(TPlyxValidationSystem& System, const QString& FileName) {
    if (!QFileInfo(FileName).isFile())
        return false;
    const bool Off = System.ReadUserOption("TermsSwitchedOff", "") == "Y";
    const std::string Stamp = System.ReadUserOption("TermsSwitchFileTimestamp", "");
    // The stamp is compared as decimal text. It matches only while the file keeps the modification
    // second it had when the user agreed, so touching the file brings the terms back.
    return !(Off && Stamp == std::to_string(TermsFileStamp(FileName)));
}

TdlgTermsAndConditions::TdlgTermsAndConditions(TPlyxValidationSystem& System, QWidget* Parent)
    : QDialog(Parent), FSystem(System) {
    setObjectName(QStringLiteral("dlgTermsAndConditions"));
    setWindowTitle(QStringLiteral("Terms and Conditions"));
    resize(620, 480);
    FTermsFileName = FileNameText(System.ExeFolder()) + QStringLiteral("Help/Terms and Conditions.html");
    auto* Layout = new QVBoxLayout(this);
    FText = new QTextBrowser(this);
    FText->setObjectName(QStringLiteral("reTerms"));
    // Links in the terms are not followed inside the browser, so the text never moves away from
    // the terms.
    FText->setOpenLinks(false);
    Layout->addWidget(FText, 1);
    FDontShow = new QCheckBox(
        QStringLiteral("Do not show this dialog again (you must agree to the terms and conditions)."), this);
    FDontShow->setObjectName(QStringLiteral("chkDontShowAgain"));
    Layout->addWidget(FDontShow);
    auto* Buttons = new QDialogButtonBox(this);
    auto* Agree = Buttons->addButton(QStringLiteral("I Agree"), QDialogButtonBox::AcceptRole);
    Agree->setObjectName(QStringLiteral("btnAgree"));
    auto* Disagree = Buttons->addButton(QStringLiteral("I Disagree"), QDialogButtonBox::RejectRole);
    Disagree->setObjectName(QStringLiteral("btnDisagree"));
    Layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TdlgTermsAndConditions::accept);
    // Disagree goes straight to QDialog::reject, so only agreeing can store the switch-off.
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Without the file the dialog is still built, with an empty text box.
    if (!QFileInfo::exists(FTermsFileName))
        return;
    try {
        const std::string Text = TRegularFileStream(FileNameBytes(FTermsFileName)).ReadAll();
        FText->setHtml(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())));
    } catch (const EInOutError& Error) {
        FText->setPlainText(MessageText(Error.what()));
    }
}

void TdlgTermsAndConditions::accept() {
    if (FDontShow->isChecked()) {
        FSystem.WriteUserOption("TermsSwitchedOff", "Y");
        // The stamp is taken at agreement time and is the value TermsToBeShown later rebuilds from
        // the file.
        FSystem.WriteUserOption("TermsSwitchFileTimestamp", std::to_string(TermsFileStamp(FTermsFileName)));
    }
    QDialog::accept();
}
