/*
 * Asks for the section folder, starting at the user's home folder, with "..." opening a folder
 * chooser. OK runs the accept override, which closes the dialog only when the folder has a Mondrel
 * and a Brelm subfolder, each holding a Rawdata subfolder. Every name is matched ignoring letter
 * case. Otherwise an information message is shown and the dialog stays open.
 */
#include "app/dialogSectionFolder.h"

#include "ui/unitUserPrompter.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

//! The sub-folder of Folder named Name ignoring letter case; empty when there is none.
QString FindFolderIgnoringCase(const QString& Folder, const QString& Name) {
    // Only direct subfolders are listed, without "." and "..". The first match in list order is
    // returned as a full path. A folder that does not exist lists nothing and so gives an empty
    // result.
    const QDir Dir(Folder);
    for (const QString& Entry : Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (Entry.compare(Name, Qt::CaseInsensitive) == 0)
            return Dir.filePath(Entry);
    return {};
}

bool HasRawdata(const QString& Folder, const QString& Collection) {
    const QString Found = FindFolderIgnoringCase(Folder, Collection);
    // For example, "Folder/brelm/RAWDATA" satisfies the check for Brelm.
    return !Found.isEmpty() && !FindFolderIgnoringCase(Found, QStringLiteral("Rawdata")).isEmpty();
}

} // namespace

TDlgSectionFolder::TDlgSectionFolder(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("DlgSectionFolder"));
    setWindowTitle(QStringLiteral("Section Folder"));
    // These flags replace the defaults, leaving a system menu, a minimise button and a close
    // button.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(new QLabel(QStringLiteral("Please specify the section folder :  "), this));
    Layout->addWidget(new QLabel(
        QStringLiteral("(the section which is responsible for collecting Brelm and Mondrel data)"), this));
    auto* Row = new QHBoxLayout;
    cxbtnSectionFolder = new QLineEdit(QDir::homePath(), this);
    cxbtnSectionFolder->setObjectName(QStringLiteral("cxbtnSectionFolder"));
    auto* Ellipsis = new QPushButton(QStringLiteral("..."), this);
    Ellipsis->setFixedWidth(32);
    // When the chooser is cancelled it gives no value, and the typed folder is kept.
    connect(Ellipsis, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> Folder =
                Prompter().ChooseFolder(QStringLiteral("Section Folder"), cxbtnSectionFolder->text()))
            cxbtnSectionFolder->setText(*Folder);
    });
    Row->addWidget(cxbtnSectionFolder);
    Row->addWidget(Ellipsis);
    Layout->addLayout(Row);
    auto* Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setObjectName(QStringLiteral("btnOK"));
    // This is connected to the override, so OK always validates. Closing the window rejects the
    // dialog without a check.
    connect(Ok, &QPushButton::clicked, this, &TDlgSectionFolder::accept);
    Layout->addWidget(Ok, 0, Qt::AlignRight);
}

QString TDlgSectionFolder::Folder() const {
    return cxbtnSectionFolder->text();
}

void TDlgSectionFolder::SetFolder(const QString& Folder) {
    cxbtnSectionFolder->setText(Folder);
}

bool TDlgSectionFolder::IsValidSection(const QString& Folder) {
    return HasRawdata(Folder, QStringLiteral("Mondrel")) && HasRawdata(Folder, QStringLiteral("Brelm"));
}

void TDlgSectionFolder::accept() {
    if (!IsValidSection(Folder())) {
        Prompter().Information(
            QStringLiteral("Specified folder is not a valid section for Brelm and Mondrel data collection"));
        return;
    }
    QDialog::accept();
}
