// The about box: the program's title, version facts, pictures and contact text.
#pragma once

#include <QDialog>

class QLabel;

//! The dialog "About " + the application title.
class TdlgAboutBox : public QDialog {
    Q_OBJECT
public:
    //! The box, filled from the program's built-in version facts.
    explicit TdlgAboutBox(QWidget* Parent = nullptr);
    //! Fills the labels (also each time the box is shown).
    void FillLabels();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QLabel* FTitle;        // lblTitle
    QLabel* FDataGroup;    // lblDataGroup
    QLabel* FDescription;  // lblDescription
    QLabel* FVersion;      // lblVersion
    QLabel* FLegal;        // lblLegalNotice
    QLabel* FOrganisation; // lblOrganisation
    QLabel* FBuild;        // lblBuild
    QLabel* FFile;         // lblFileName
};
