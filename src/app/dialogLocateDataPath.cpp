/*
 * Asks for the folder that holds the application's support files and checks it before closing. The
 * edit starts with the system's metadata path, falling back to the default metadata folder (or the
 * program's "MetaData" folder) when that path is empty or not a folder. Set Default and the browse
 * button both rewrite the edit, and accept() refuses any text that does not name an existing
 * folder. The caller reads the result through Folder() after exec() returns.
 */
#include "app/dialogLocateDataPath.h"

#include "ui/unitApplicationTitle.h"
#include "ui/unitUserPrompter.h"
#include "validation/unitPlyxValidator.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Strips trailing slashes but keeps a lone "/", so "/data//" becomes "/data" while "/" stays "/".
QString WithoutTrailingDelimiter(QString Folder) {
    while (Folder.size() > 1 && Folder.endsWith(QLatin1Char('/')))
        Folder.chop(1);
    return Folder;
}

} // namespace

TdlgLocateDataPath::TdlgLocateDataPath(TPlyxValidationSystem& System, QWidget* Parent)
    : QDialog(Parent), FSystem(System) {
    setObjectName(QStringLiteral("dlgLocateDataPath"));
    setWindowTitle(QStringLiteral("Valdrix2 - support file location"));
    // A fixed-size dialog with title, system menu and close button only.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* Layout = new QVBoxLayout(this);
    auto* Intro = new QLabel(
        QStringLiteral(
            "Please specify the location of the support files required for the Valdrix2 application"),
        this);
    Intro->setWordWrap(true);
    Layout->addWidget(Intro);
    auto* Row = new QHBoxLayout();
    Row->addWidget(new QLabel(QStringLiteral("Support files folder :"), this));
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("edtSourceDataPath"));
    FEdit->setMinimumWidth(360);
    Row->addWidget(FEdit, 1);
    auto* Browse = new QToolButton(this);
    Browse->setObjectName(QStringLiteral("btnBrowse"));
    Browse->setText(QStringLiteral("..."));
    Row->addWidget(Browse);
    Layout->addLayout(Row);
    auto* Buttons = new QDialogButtonBox(this);
    auto* Ok = Buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Ok->setObjectName(QStringLiteral("btnOK"));
    // OK is the default button, so Enter in the edit goes through accept() and its folder check.
    Ok->setDefault(true);
    auto* Cancel = Buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* SetDefault = Buttons->addButton(QStringLiteral("Set Default"), QDialogButtonBox::ResetRole);
    SetDefault->setObjectName(QStringLiteral("btnSetDefault"));
    Layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TdlgLocateDataPath::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TdlgLocateDataPath::reject);
    // Set Default shows the system's default metadata path as is, without checking that it exists;
    // accept() checks it later.
    connect(SetDefault, &QPushButton::clicked, this, [this] {
        FEdit->setText(WithoutTrailingDelimiter(FileNameText(FSystem.DefaultMetadataPath())));
    });
    // ChooseFolder starts at the edit's text; an empty result (the user cancelled) leaves the edit
    // untouched.
    connect(Browse, &QToolButton::clicked, this, [this] {
        if (auto Chosen = Prompter().ChooseFolder(windowTitle(), FEdit->text()))
            FEdit->setText(WithoutTrailingDelimiter(*Chosen));
    });

    // The current metadata path, without trailing slashes, is shown unless it is empty or not a
    // folder.
    QString Shown = WithoutTrailingDelimiter(FileNameText(System.MetadataPath()));
    // An empty default path falls back to the program folder's "MetaData/" subfolder.
    const QString Default =
        FileNameText(System.DefaultMetadataPath().empty() ? System.ExeFolder() + "MetaData/"
                                                          : System.DefaultMetadataPath());
    // The default replaces the shown path only when it exists as a folder; otherwise the missing
    // or empty path is shown anyway.
    if ((Shown.isEmpty() || !QFileInfo(Shown).isDir()) && QFileInfo(Default).isDir())
        Shown = WithoutTrailingDelimiter(Default);
    FEdit->setText(Shown);
}

// Returns the text as typed, trailing slashes included; nothing trims it after accept().
QString TdlgLocateDataPath::Folder() const {
    return FEdit->text();
}

// The dialog closes only on a folder that exists; otherwise the user is told and the dialog stays
// open.
void TdlgLocateDataPath::accept() {
    const QString Folder = FEdit->text();
    // The text is trimmed, then given one trailing slash, so "/data" and "/data//" are both tested
    // as "/data/".
    if (Folder.isEmpty() || !QFileInfo(WithoutTrailingDelimiter(Folder) + QLatin1Char('/')).isDir()) {
        Prompter().Information(QStringLiteral("Specified folder doesn't exist. Please select another"));
        return;
    }
    QDialog::accept();
}
