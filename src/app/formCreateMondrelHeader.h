// "Create Header": writes a file holding one Mondrel File Header line for a provider and a month.
#pragma once

#include <QDate>
#include <QDialog>

#include <functional>
#include <string>

class QComboBox;
class QLineEdit;

//! The File Header line of a provider and month, 57 characters (without the line break), made on Today.
std::string MondrelHeaderLine(const std::string& Provider, const std::string& Month, const std::string& Year,
                              const std::string& BrelmVersion, const std::string& ICDVersion,
                              const QDate& Today);
//! The header file's name: the provider, ".", the month and the last character of the year.
std::string MondrelHeaderFileName(const std::string& Provider, const std::string& Month,
                                  const std::string& Year);
//! The first refusal of the values, or empty when they may be written.
QString CheckMondrelHeaderValues(const QString& Folder, const QString& Provider, const QString& Month,
                                 const QString& Year, const QString& BrelmVersion, const QString& ICDVersion);
//! The refusal to write header file Name in Folder over a file there that is not a one-line header, or empty.
QString CheckMondrelHeaderTarget(const QString& Folder, const std::string& Name);

//! The non-modal "Create Header" form.
class TfrmCreateMondrelData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCreateMondrelData(QWidget* Parent = nullptr);
    //! Today's date (replaceable for tests).
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

public slots:
    //! "...": chooses the folder.
    void Button1Click();
    //! "Create": checks the values and writes the file.
    void btnCreateClick();

private:
    QLineEdit* edtProviderNumber;
    QComboBox* cmbMonth;
    QComboBox* cmbYear;
    QComboBox* cmbBrelmVersion;
    QComboBox* cmbICDVersion;
    QLineEdit* edtSaveFolder;
};
