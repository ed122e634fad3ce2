/*
 * A modal dialog that asks for one folder: a line edit that starts at the home folder, a browse
 * button that opens the user prompter's folder chooser, and OK and Cancel. The caller runs it and,
 * once it is accepted, reads Folder(), which returns the edit's text exactly as typed, with no
 * check that the folder exists.
 */
#include "app/diaglogSpecifyAFolder.h"

#include "ui/unitUserPrompter.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TDlgSpecifyAFolder::TDlgSpecifyAFolder(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("DlgSpecifyAFolder"));
    setWindowTitle(QStringLiteral("Save Folder"));
    auto* Layout = new QVBoxLayout(this);
    auto* Row = new QHBoxLayout();
    FFolder = new QLineEdit(QDir::homePath(), this);
    FFolder->setObjectName(QStringLiteral("edtFolder"));
    FFolder->setMinimumWidth(360);
    Row->addWidget(FFolder, 1);
    auto* Browse = new QToolButton(this);
    Browse->setObjectName(QStringLiteral("btnBrowse"));
    Browse->setText(QStringLiteral("..."));
    Row->addWidget(Browse);
    Layout->addLayout(Row);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    Layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The chooser opens at whatever the edit holds now. If it is cancelled, it yields an empty
    // optional and the typed text is left untouched.
    connect(Browse, &QToolButton::clicked, this, [this] {
        // The standard folder dialog offers making a new folder.
        if (const auto Chosen = Prompter().ChooseFolder(windowTitle(), FFolder->text()))
            FFolder->setText(*Chosen);
    });
}

QString TDlgSpecifyAFolder::Folder() const {
    return FFolder->text();
}
