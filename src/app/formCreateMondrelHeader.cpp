/*
 * Builds and writes a one-line header file for a provider and month from the "Create Header"
 * dialog. btnCreateClick reads the dialog's fields and refuses bad values with
 * CheckMondrelHeaderValues. It then refuses, with CheckMondrelHeaderTarget, to overwrite a file
 * that is not already a one-line header. Only after both checks pass does it build the line with
 * MondrelHeaderLine and save it under the name from MondrelHeaderFileName. The free functions take
 * plain values and keep no state, and the creation date comes from the dialog's replaceable Today
 * member.
 */
#include "app/formCreateMondrelHeader.h"

#include "foundation/unitFilesAndFolders.h"
#include "ui/unitUserPrompter.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <system_error>

// The pieces are joined without separators, so the length holds only when the inputs have the
// checked widths: 8 + 5 + 4 + 2 + 8 + 4 + 2 + 2 + 2 + 4 + 2 + 2 + 4 + 4 + 4 = 57 characters. Month
// and Year must be numeric, because std::stoi throws std::invalid_argument otherwise;
// btnCreateClick calls this only after CheckMondrelHeaderValues has passed.
std::string MondrelHeaderLine(const std::string& Provider, const std::string& Month, const std::string& Year,
                              const std::string& BrelmVersion, const std::string& ICDVersion,
                              const QDate& Today) {
    // The number of days in the requested month, taken from its first day; for example, month 02
    // of a leap year gives 29, which is written below as "29".
    const int Days = QDate(std::stoi(Year), std::stoi(Month), 1).daysInMonth();
    char Made[16], Last[8];
    // Made holds the creation date as a two-digit day, a two-digit month and a four-digit year,
    // eight digits with no separators.
    std::snprintf(Made, sizeof Made, "%02d%02d%04d", Today.day(), Today.month(), Today.year());
    std::snprintf(Last, sizeof Last, "%02d", Days);
    return Provider + "     " + Year + Month + Made + "   0" + "PN" + "01" + Month + Year + Last + Month +
           Year + BrelmVersion + ICDVersion;
}

// For example, provider "AB12CD34", month "03" and year "2009" give "AB12CD34.039". An empty year
// must be handled here because btnCreateClick builds the name before validating; it gives
// "AB12CD34.03".
std::string MondrelHeaderFileName(const std::string& Provider, const std::string& Month,
                                  const std::string& Year) {
    return Provider + "." + Month + (Year.empty() ? std::string() : Year.substr(Year.size() - 1));
}

// The checks run in a fixed order and only the first failure is returned, so a bad folder hides
// later errors. Each pattern is anchored, so extra characters fail, and the month accepts only the
// two-digit forms 01 to 12, so "3" is refused.
QString CheckMondrelHeaderValues(const QString& Folder, const QString& Provider, const QString& Month,
                                 const QString& Year, const QString& BrelmVersion,
                                 const QString& ICDVersion) {
    const QRegularExpression FourDigits(QStringLiteral("^[0-9]{4}$"));
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        return QStringLiteral("The specified folder is invalid.");
    if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9]{8}$")).match(Provider).hasMatch())
        return QStringLiteral("The Provider number should consist of 8 characters.");
    if (!QRegularExpression(QStringLiteral("^(0[1-9]|1[0-2])$")).match(Month).hasMatch())
        return QStringLiteral("The month should be a number from 01 to 12.");
    if (!FourDigits.match(Year).hasMatch())
        return QStringLiteral("The year should consist of four digits.");
    if (!FourDigits.match(BrelmVersion).hasMatch())
        return QStringLiteral("The Brelm version should consist of four digits.");
    if (!FourDigits.match(ICDVersion).hasMatch())
        return QStringLiteral("The ICD version should consist of four digits.");
    return {};
}

namespace {

//! True when Path holds one header line and nothing else (or is not there).
bool IsAbsentOrOneHeaderLine(const std::filesystem::path& Path) {
    // 57 is the length of the line MondrelHeaderLine builds; two more bytes are allowed for a
    // trailing CR LF.
    constexpr std::size_t cLineSize = 57;
    std::error_code Error;
    // symlink_status is used so that only a path with nothing at all there counts as absent. A
    // dangling link is not not_found here, but it then fails the regular-file test below and is
    // refused.
    const std::filesystem::file_status Status = std::filesystem::symlink_status(Path, Error);
    if (Status.type() == std::filesystem::file_type::not_found)
        return true;
    // Anything that is not a regular file after following links, or is larger than 59 bytes, or
    // made a filesystem call report an error, counts as not a header and is therefore protected
    // from being overwritten.
    if (!std::filesystem::is_regular_file(std::filesystem::status(Path, Error)) ||
        std::filesystem::file_size(Path, Error) > cLineSize + 2 || Error)
        return false;
    std::string Text;
    try {
        Text = TRegularFileStream(Path.string()).ReadAll();
    } catch (const EInOutError&) {
        return false;
    }
    // Only one trailing line break is stripped. The rest must be exactly 57 characters with no CR
    // or LF inside, so a file with two lines, or with a blank second line, is refused.
    if (Text.ends_with("\r\n"))
        Text.resize(Text.size() - 2);
    else if (Text.ends_with("\n"))
        Text.pop_back();
    return Text.size() == cLineSize && Text.find_first_of("\r\n") == std::string::npos;
}

} // namespace

QString CheckMondrelHeaderTarget(const QString& Folder, const std::string& Name) {
    // QFile::encodeName converts the folder into the local 8-bit file name encoding before the
    // std::filesystem path is built. An empty result means the file may be written, either as a
    // new file or over an earlier header.
    if (IsAbsentOrOneHeaderLine(std::filesystem::path(QFile::encodeName(Folder).toStdString()) / Name))
        return {};
    return QString::fromStdString(Name) + QStringLiteral(" already exists in ") + Folder +
           QStringLiteral(" and is not a header file; it has not been replaced.");
}

namespace {

// The combos are editable, so the user may type values that are not in Items; this is why
// CheckMondrelHeaderValues validates every value.
QComboBox* MakeCombo(QWidget* Parent, const char* Name, const QStringList& Items, const QString& Text) {
    auto* Combo = new QComboBox(Parent);
    Combo->setObjectName(QString::fromLatin1(Name));
    Combo->setEditable(true);
    Combo->addItems(Items);
    Combo->setCurrentText(Text);
    return Combo;
}

} // namespace

TfrmCreateMondrelData::TfrmCreateMondrelData(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frmCreateMondrelData"));
    setWindowTitle(QStringLiteral("Create Header"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // With WA_DeleteOnClose the dialog deletes itself when it closes, both through Cancel and
    // after a successful Create, so no pointer to it should be kept past close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* Layout = new QVBoxLayout(this);
    auto* Form = new QFormLayout;
    edtProviderNumber = new QLineEdit(this);
    edtProviderNumber->setObjectName(QStringLiteral("edtProviderNumber"));
    Form->addRow(QStringLiteral("Provider Number:"), edtProviderNumber);
    QStringList Months;
    // Builds "01" to "12", zero-padded to width 2 so that each entry passes the month check.
    for (int M = 1; M <= 12; ++M)
        Months << QStringLiteral("%1").arg(M, 2, 10, QLatin1Char('0'));
    cmbMonth = MakeCombo(this, "cmbMonth", Months, QStringLiteral("01"));
    Form->addRow(QStringLiteral("For Month:"), cmbMonth);
    QStringList Years;
    for (int Y = 2006; Y <= 2014; ++Y)
        Years << QString::number(Y);
    // The trailing empty entry can be chosen, but the four-digit year check refuses it.
    Years << QString();
    cmbYear = MakeCombo(this, "cmbYear", Years, QStringLiteral("2009"));
    Form->addRow(QStringLiteral("For Year:"), cmbYear);
    const QStringList Versions{"0100", "0200", "0201", "0209", "0210",
                               "0300", "0400", "0500", "0600", "0700"};
    // Both version combos start on the last entry of their lists.
    cmbBrelmVersion = MakeCombo(this, "cmbBrelmVersion", Versions, Versions.last());
    Form->addRow(QStringLiteral("Brelm Version:"), cmbBrelmVersion);
    const QStringList Icd{"1003", "1004", "1005", "1006", "1007"};
    cmbICDVersion = MakeCombo(this, "cmbICDVersion", Icd, Icd.last());
    Form->addRow(QStringLiteral("ICD Version:"), cmbICDVersion);
    auto* FolderRow = new QHBoxLayout;
    edtSaveFolder = new QLineEdit(QDir::homePath(), this);
    edtSaveFolder->setObjectName(QStringLiteral("edtSaveFolder"));
    edtSaveFolder->setMinimumWidth(320);
    auto* Browse = new QPushButton(QStringLiteral("..."), this);
    Browse->setObjectName(QStringLiteral("Button1"));
    Browse->setFixedWidth(32);
    // The "..." button opens the folder chooser; its object name matches the slot's name.
    connect(Browse, &QPushButton::clicked, this, &TfrmCreateMondrelData::Button1Click);
    FolderRow->addWidget(edtSaveFolder);
    FolderRow->addWidget(Browse);
    Form->addRow(QStringLiteral("Folder:"), FolderRow);
    Layout->addLayout(Form);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    auto* Create = new QPushButton(QStringLiteral("Create"), this);
    Create->setObjectName(QStringLiteral("btnCreate"));
    connect(Create, &QPushButton::clicked, this, &TfrmCreateMondrelData::btnCreateClick);
    auto* Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(Cancel, &QPushButton::clicked, this, &QDialog::close);
    Buttons->addWidget(Create);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons);
}

void TfrmCreateMondrelData::Button1Click() {
    // A cancelled chooser returns no value, and the folder text stays as it was.
    if (const std::optional<QString> Folder =
            Prompter().ChooseFolder(QStringLiteral("Select folder"), edtSaveFolder->text()))
        edtSaveFolder->setText(*Folder);
}

void TfrmCreateMondrelData::btnCreateClick() {
    const QString Folder = edtSaveFolder->text();
    const QString Provider = edtProviderNumber->text();
    const QString Month = cmbMonth->currentText();
    const QString Year = cmbYear->currentText();
    const QString BrelmVersion = cmbBrelmVersion->currentText();
    const QString ICDVersion = cmbICDVersion->currentText();
    // The name is built before validation, which is why MondrelHeaderFileName must tolerate an
    // empty year.
    const std::string Name =
        MondrelHeaderFileName(Provider.toStdString(), Month.toStdString(), Year.toStdString());
    QString Refusal = CheckMondrelHeaderValues(Folder, Provider, Month, Year, BrelmVersion, ICDVersion);
    // The target check runs only when the values pass, because it needs a valid folder and a name
    // built from valid parts.
    if (Refusal.isEmpty())
        Refusal = CheckMondrelHeaderTarget(Folder, Name);
    if (!Refusal.isEmpty()) {
        Prompter().Error(Refusal);
        return;
    }
    // Today is the member std::function, so tests can fix the creation date written into the line.
    const std::string Line =
        MondrelHeaderLine(Provider.toStdString(), Month.toStdString(), Year.toStdString(),
                          BrelmVersion.toStdString(), ICDVersion.toStdString(), Today());
    const std::filesystem::path Target =
        std::filesystem::path(QFile::encodeName(Folder).toStdString()) / Name;
    try {
        // The line is written with a CR LF ending, which IsAbsentOrOneHeaderLine accepts on a
        // later run, so the file can be replaced. Any std::exception from the save is shown to the
        // user and the dialog stays open.
        FilesAndFolderUtils::SaveFileAtomic(Target.string(), Line + "\r\n");
    } catch (const std::exception& Error) {
        Prompter().Error(QString::fromStdString(Error.what()));
        return;
    }
    Prompter().Information(QString::fromStdString(Name) + QStringLiteral(" has been saved in ") + Folder);
    // Closing after success also deletes the dialog, because of WA_DeleteOnClose.
    close();
}
