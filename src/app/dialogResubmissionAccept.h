// "Accept Resubmission?": an earlier submission's values beside the resubmission's.
#pragma once

#include "submission/unitUploadPrompter.h"

#include <QDialog>
#include <map>

class QLineEdit;

//! Shows the compared values; Accept is QDialog::Accepted, Reject QDialog::Rejected.
class TdlgResubmissionAccept : public QDialog {
    Q_OBJECT
public:
    explicit TdlgResubmissionAccept(QWidget* Parent = nullptr);
    //! Fills every row from Comparison.
    void SetComparison(const TResubmissionComparison& Comparison);
    //! A count as "1,200"; 0 as empty.
    static QString CountText(std::int32_t Count);
    //! The edit of a row ("edtExistingErrorRecords", ...).
    QLineEdit* Edit(const QString& Name) const;

private:
    void SetCounts(const QString& Row, std::int32_t Existing, std::int32_t Resubmitted);
    void SetTexts(const QString& Row, const std::string& Existing, const std::string& Resubmitted);
    static void Colour(QLineEdit* Edit, bool Good);
    QLineEdit* edtData;
    std::map<QString, QLineEdit*> FEdits;
};
