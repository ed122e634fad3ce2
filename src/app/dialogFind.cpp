/*
 * Builds the non-modal find dialog: a "Find what:" text field, Up and Down radio buttons in a
 * Direction group, and Find Next and Cancel buttons. Find Next only emits Find, and the receiver
 * reads FindText() and Down() to run the search itself. Every close that goes through done(),
 * Cancel included, emits Closed afterwards.
 */
#include "app/dialogFind.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("FindDialog1"));
    setWindowTitle(QStringLiteral("Find"));
    // Non-modal so the user can keep working in the main window between Find Next presses.
    setModal(false);
    auto* Layout = new QHBoxLayout(this);
    auto* Left = new QVBoxLayout();
    auto* Row = new QHBoxLayout();
    Row->addWidget(new QLabel(QStringLiteral("Find what:"), this));
    FText = new QLineEdit(this);
    FText->setObjectName(QStringLiteral("edtFindWhat"));
    Row->addWidget(FText, 1);
    Left->addLayout(Row);
    auto* Direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto* DirectionLayout = new QHBoxLayout(Direction);
    auto* Up = new QRadioButton(QStringLiteral("&Up"), Direction);
    Up->setObjectName(QStringLiteral("rbUp"));
    FDown = new QRadioButton(QStringLiteral("&Down"), Direction);
    FDown->setObjectName(QStringLiteral("rbDown"));
    // The search goes down at first; the two radios share the Direction group, so checking Up
    // unchecks Down and Down() returns false.
    FDown->setChecked(true);
    DirectionLayout->addWidget(Up);
    DirectionLayout->addWidget(FDown);
    Left->addWidget(Direction, 0, Qt::AlignRight);
    Layout->addLayout(Left, 1);
    auto* Buttons = new QVBoxLayout();
    auto* FindNext = new QPushButton(QStringLiteral("Find Next"), this);
    FindNext->setObjectName(QStringLiteral("btnFindNext"));
    // As the default button, Find Next is triggered by pressing Enter in the text field.
    FindNext->setDefault(true);
    auto* Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("btnCancel"));
    Buttons->addWidget(FindNext);
    Buttons->addWidget(Cancel);
    Buttons->addStretch(1);
    Layout->addLayout(Buttons);
    // Pressing Find Next emits a signal and does not close the dialog, so it can be pressed again
    // for the next match.
    connect(FindNext, &QPushButton::clicked, this, &TFindDialog::Find);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFindDialog::FindText() const {
    return FText->text();
}

bool TFindDialog::Down() const {
    return FDown->isChecked();
}

void TFindDialog::done(int Result) {
    // Closed is emitted after the base done() has hidden the dialog and set its result, so
    // receivers see it already closed.
    QDialog::done(Result);
    emit Closed();
}
