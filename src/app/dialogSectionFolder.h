// "Section Folder": the folder of the section that collects Brelm and Mondrel data, for synchronise.
#pragma once

#include <QDialog>

class QLineEdit;

//! Asks for the section folder; OK only for a folder holding both collections' Rawdata folders.
class TDlgSectionFolder : public QDialog {
    Q_OBJECT
public:
    explicit TDlgSectionFolder(QWidget* Parent = nullptr);
    //! The folder entered.
    QString Folder() const;
    //! Sets the folder.
    void SetFolder(const QString& Folder);
    //! Whether Folder holds "Mondrel/Rawdata" and "Brelm/Rawdata" (any letter case).
    static bool IsValidSection(const QString& Folder);

public slots:
    void accept() override;

private:
    QLineEdit* cxbtnSectionFolder;
};
