/*
 * Runs the export dialog, which asks for a file name, a format from ExportFormatList and a
 * destination. The format combo and the file name are kept in step by AlignName, which rewrites
 * the name's extension to match the chosen format. Save, Copy and Send each record their
 * destination and accept the dialog. Cancel rejects it, leaving the destination as None. After the
 * dialog closes, callers read FileName, FormatIndex, Destination and OpenFile.
 */
#include "app/dialogPlyxExport.h"

#include "ui/unitExportWriters.h"
#include "ui/unitUserPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

//! The extension of a format's pattern, with its dot.
QString PatternExtension(int Index) {
    // An index outside the list gives an empty extension, which AlignName then treats as "no
    // extension wanted".
    const auto& List = ExportFormatList();
    if (Index < 0 || Index >= static_cast<int>(List.size()))
        return {};
    // The pattern's first character is dropped, so a pattern of the form "*.ext" gives ".ext".
    return QString::fromLatin1(List[static_cast<std::size_t>(Index)].Pattern).mid(1);
}

//! The extension of Name with its dot; empty when it has none.
QString NameExtension(const QString& Name) {
    // QFileInfo's suffix is the text after the last dot. "a.tar.gz" gives ".gz", and "a" gives an
    // empty string.
    const QString Suffix = QFileInfo(Name).suffix();
    return Suffix.isEmpty() ? QString() : "." + Suffix;
}

} // namespace

TdlgPlyxExport::TdlgPlyxExport(QWidget* Parent) : QDialog(Parent) {
    setObjectName("dlgPlyxExport");
    setWindowTitle("Plyx Export...");
    auto* Layout = new QGridLayout(this);
    Layout->addWidget(new QLabel("File Name:", this), 0, 0);
    FFileName = new QLineEdit(this);
    FFileName->setObjectName("edtFileName");
    auto* Browse = new QToolButton(this);
    Browse->setObjectName("btnBrowse");
    Browse->setText("...");
    auto* NameRow = new QHBoxLayout;
    NameRow->addWidget(FFileName, 1);
    NameRow->addWidget(Browse);
    Layout->addLayout(NameRow, 0, 1);
    Layout->addWidget(new QLabel("Export Format", this), 1, 0);
    FFormat = new QComboBox(this);
    FFormat->setObjectName("cmbExportFormat");
    // The combo items follow the list order, so a combo index is also an index into
    // ExportFormatList. PatternExtension and BrowseClicked both rely on this.
    for (const TExportFormatEntry& Entry : ExportFormatList())
        FFormat->addItem(QString::fromLatin1(Entry.Caption));
    Layout->addWidget(FFormat, 1, 1);
    FOpenFile = new QCheckBox("Open File", this);
    FOpenFile->setObjectName("chkOpenFile");
    FOpenFile->setChecked(true);
    Layout->addWidget(FOpenFile, 2, 1);
    auto* Buttons = new QHBoxLayout;
    FSave = new QPushButton("Save", this);
    FSave->setObjectName("btnSave");
    FSave->setDefault(true);
    FCopy = new QPushButton("Copy", this);
    FCopy->setObjectName("btnCopy");
    FCopy->setToolTip("Copy to clipboard");
    FSend = new QPushButton("Send", this);
    FSend->setObjectName("btnSend");
    FSend->setToolTip("Send via email");
    auto* Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("btnCancel");
    Buttons->addWidget(FSave);
    Buttons->addWidget(FCopy);
    Buttons->addWidget(FSend);
    Buttons->addStretch(1);
    Buttons->addWidget(Cancel);
    Layout->addLayout(Buttons, 3, 0, 1, 2);
    Layout->setColumnStretch(1, 1);
    setMinimumWidth(480);

    connect(Browse, &QToolButton::clicked, this, &TdlgPlyxExport::BrowseClicked);
    // Every index change, whether from the user or from SetFormatIndex, realigns the name.
    connect(FFormat, &QComboBox::currentIndexChanged, this, [this] { AlignName(); });
    connect(FSave, &QPushButton::clicked, this, &TdlgPlyxExport::SaveClicked);
    connect(FCopy, &QPushButton::clicked, this, &TdlgPlyxExport::CopyClicked);
    connect(FSend, &QPushButton::clicked, this, &TdlgPlyxExport::SendClicked);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TdlgPlyxExport::SetFileName(const QString& Name) {
    FFileName->setText(Name);
    const QString Extension = NameExtension(Name);
    if (!Extension.isEmpty())
        for (int i = 0; i < FFormat->count(); ++i)
            if (PatternExtension(i).compare(Extension, Qt::CaseInsensitive) == 0) {
                // With signals blocked, the lambda does not call AlignName in the middle of the
                // loop. It is called once below instead. When no format matches, the current
                // format stays and the name's extension is changed to it.
                const QSignalBlocker Block(FFormat);
                FFormat->setCurrentIndex(i);
                break;
            }
    AlignName();
}

QString TdlgPlyxExport::FileName() const {
    return FFileName->text();
}

int TdlgPlyxExport::FormatIndex() const {
    return FFormat->currentIndex();
}

void TdlgPlyxExport::SetFormatIndex(int Index) {
    FFormat->setCurrentIndex(Index);
    AlignName();
}

bool TdlgPlyxExport::OpenFile() const {
    return FOpenFile->isChecked();
}

void TdlgPlyxExport::AlignName() {
    // Changing the index here emits the signal, which re-enters AlignName. When the outer call
    // continues, the name already matches and it returns.
    if (FFormat->currentIndex() < 0 && FFormat->count() > 0)
        FFormat->setCurrentIndex(0);
    const QString Name = FFileName->text();
    // A blank name is left alone, so an extension is never added to nothing.
    if (Name.trimmed().isEmpty())
        return;
    const QString Wanted = PatternExtension(FFormat->currentIndex());
    const QString Extension = NameExtension(Name);
    if (Extension == Wanted)
        return;
    // The old extension is cut off and the wanted one appended. "out.txt" becomes "out.csv", "out"
    // becomes "out.csv", and with an empty Wanted "out.txt" becomes "out".
    FFileName->setText(Name.left(Name.size() - Extension.size()) + Wanted);
}

void TdlgPlyxExport::SetVisibleButtons(bool Save, bool Copy, bool Send) {
    // Hidden buttons leave the layout, so the visible ones close up to the left.
    FSave->setVisible(Save);
    FCopy->setVisible(Copy);
    FSend->setVisible(Send);
}

void TdlgPlyxExport::SaveClicked() {
    // The name is trimmed, so a name of only spaces is refused too. Copy and Send do not check the
    // name.
    if (FFileName->text().trimmed().isEmpty()) {
        Prompter().Information("File Name cannot be blank");
        FFileName->setFocus();
        return;
    }
    FDestination = TDestination::File;
    accept();
}

void TdlgPlyxExport::CopyClicked() {
    FDestination = TDestination::Clipboard;
    accept();
}

void TdlgPlyxExport::SendClicked() {
    FDestination = TDestination::Mail;
    accept();
}

void TdlgPlyxExport::BrowseClicked() {
    const int Index = FFormat->currentIndex();
    if (Index < 0)
        return;
    const TExportFormatEntry& Entry = ExportFormatList()[static_cast<std::size_t>(Index)];
    // The filter reads "Caption (Pattern)", so the save dialog offers only the chosen format.
    const QString Filter = QStringLiteral("%1 (%2)").arg(QString::fromLatin1(Entry.Caption), Entry.Pattern);
    const auto Chosen = Prompter().ChooseSaveFile(windowTitle(), FFileName->text(), {Filter}, 0);
    // An empty result means the user cancelled, and the name is kept.
    if (!Chosen)
        return;
    FFileName->setText(Chosen->first);
    // The chosen name may carry another extension, so it is brought back in line with the format.
    AlignName();
}
