/*
 * Builds the email signature form: eight line edits, one per entry of Captions, laid out with OK
 * and Cancel buttons. FEdits holds the edits in caption order, so an edit's index matches its
 * caption's index.
 */
#include "app/dialogSpecifyEmailSign.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Every caption ends in a colon. The constructor strips that colon to make the object name, so
// "Phone:" gives edtPhone.
const std::array<const char*, 8> TdlgSpecifyEmailSign::Captions = {
    "Name:", "Section:", "Branch:", "Division:", "Department:", "Country:", "Phone:", "Fax:"};

TdlgSpecifyEmailSign::TdlgSpecifyEmailSign(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("dlgSpecifyEmailSign"));
    setWindowTitle(QStringLiteral("Confirm email signature"));
    auto* Layout = new QVBoxLayout(this);
    auto* Form = new QFormLayout();
    for (std::size_t Index = 0; Index < Captions.size(); ++Index) {
        QString Name = QString::fromLatin1(Captions[Index]);
        // chop(1) removes exactly the last character, which assumes the trailing colon is present.
        Name.chop(1);
        FEdits[Index] = new QLineEdit(this);
        FEdits[Index]->setObjectName(QStringLiteral("edt") + Name);
        FEdits[Index]->setMinimumWidth(260);
        Form->addRow(QString::fromLatin1(Captions[Index]), FEdits[Index]);
    }
    Layout->addLayout(Form);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    Layout->addWidget(Buttons);
    // OK and Cancel only close the dialog. Reading the entered values is left to the caller.
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
