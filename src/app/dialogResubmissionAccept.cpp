/*
 * Builds a read-only comparison grid. It has a data line, then, for each row of cRows, an Existing
 * edit and a Resubmitted edit side by side. Each edit is named "edt" plus its side plus the row
 * key, and is kept in FEdits under that name. SetComparison fills the edits through Edit lookups
 * by the same names. The pass flags are shown as YES or NO, the counts through CountText with
 * colouring, and the versions as plain text. Accept and Reject close the dialog with Accepted or
 * Rejected.
 */
#include "app/dialogResubmissionAccept.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Each row holds a caption and a key. "TotalRecords" yields the edits edtExistingTotalRecords and
// edtResubmittedTotalRecords. SetComparison repeats these keys literally, so a key must be changed
// in both places.
const char* const cRows[][2] = {{"Passed", "Passed"},
                                {"Total Records", "TotalRecords"},
                                {"Warning Records", "WarningRecords"},
                                {"Error Records", "ErrorRecords"},
                                {"Brelm Version", "BrelmVersion"},
                                {"ICD Edition", "ICDEdition"},
                                {"Valdrix Version", "ValdrixVersion"},
                                {"Metadata Version", "MetadataVersion"}};
} // namespace

TdlgResubmissionAccept::TdlgResubmissionAccept(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("dlgResubmissionAccept"));
    setWindowTitle(QStringLiteral("Accept Resubmission?"));
    auto* Grid = new QGridLayout(this);
    Grid->addWidget(new QLabel(QStringLiteral("Data"), this), 0, 0);
    edtData = new QLineEdit(this);
    edtData->setObjectName(QStringLiteral("edtData"));
    edtData->setReadOnly(true);
    Grid->addWidget(edtData, 0, 1, 1, 2);
    Grid->addWidget(new QLabel(QStringLiteral("Existing Entry"), this), 1, 1);
    Grid->addWidget(new QLabel(QStringLiteral("Resubmission"), this), 1, 2);
    // Grid rows 0 and 1 hold the data line and the column headers, so the value rows start at 2
    // and the buttons go after the last one.
    int Line = 2;
    for (const auto& Row : cRows) {
        Grid->addWidget(new QLabel(QString::fromLatin1(Row[0]), this), Line, 0);
        for (const char* Side : {"Existing", "Resubmitted"}) {
            auto* Edit = new QLineEdit(this);
            const QString Name = QStringLiteral("edt%1%2").arg(QLatin1String(Side), QLatin1String(Row[1]));
            Edit->setObjectName(Name);
            Edit->setReadOnly(true);
            FEdits[Name] = Edit;
            // Existing edits go in column 1 and Resubmitted edits in column 2, under their
            // headers.
            Grid->addWidget(Edit, Line, QLatin1String(Side) == QLatin1String("Existing") ? 1 : 2);
        }
        ++Line;
    }
    auto* Buttons = new QDialogButtonBox(this);
    Buttons->addButton(QStringLiteral("Accept"), QDialogButtonBox::AcceptRole);
    Buttons->addButton(QStringLiteral("Reject"), QDialogButtonBox::RejectRole);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Grid->addWidget(Buttons, Line, 0, 1, 3);
}

QLineEdit* TdlgResubmissionAccept::Edit(const QString& Name) const {
    const auto Found = FEdits.find(Name);
    // An unknown name gives nullptr. SetCounts and SetTexts use the result directly, so their keys
    // must be among cRows.
    return Found == FEdits.end() ? nullptr : Found->second;
}

QString TdlgResubmissionAccept::CountText(std::int32_t Count) {
    if (Count == 0)
        return {};
    // The value is widened before abs, so the most negative int32 is not negated as an int.
    QString Digits = QString::number(std::abs(static_cast<long long>(Count)));
    // A comma goes in every three digits, counting from the right. For "1234567", the loop inserts
    // at 4 and then at 1, giving "1,234,567". With three digits or fewer the loop does not run.
    for (int I = Digits.size() - 3; I > 0; I -= 3)
        Digits.insert(I, ',');
    return Count < 0 ? "-" + Digits : Digits;
}

// Good picks one background colour and not-good picks the other.
void TdlgResubmissionAccept::Colour(QLineEdit* Edit, bool Good) {
    Edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; }")
                            .arg(Good ? QStringLiteral("#AFD88B") : QStringLiteral("#D98C8A")));
}

void TdlgResubmissionAccept::SetCounts(const QString& Row, std::int32_t Existing, std::int32_t Resubmitted) {
    QLineEdit* A = Edit("edtExisting" + Row);
    QLineEdit* B = Edit("edtResubmitted" + Row);
    A->setText(CountText(Existing));
    B->setText(CountText(Resubmitted));
    // Only differing counts are coloured, and the larger side gets the Good colour. With 10
    // existing against 7 resubmitted, Existing is Good and Resubmitted is not. Equal counts leave
    // the style as it is.
    if (Existing != Resubmitted) {
        Colour(A, Existing > Resubmitted);
        Colour(B, Resubmitted > Existing);
    }
}

void TdlgResubmissionAccept::SetTexts(const QString& Row, const std::string& Existing,
                                      const std::string& Resubmitted) {
    Edit("edtExisting" + Row)->setText(QString::fromStdString(Existing));
    Edit("edtResubmitted" + Row)->setText(QString::fromStdString(Resubmitted));
}

void TdlgResubmissionAccept::SetComparison(const TResubmissionComparison& C) {
    edtData->setText(QString::fromStdString(C.FileName));
    QLineEdit* A = Edit("edtExistingPassed");
    QLineEdit* B = Edit("edtResubmittedPassed");
    A->setText(C.ExistingPassed ? "YES" : "NO");
    B->setText(C.ResubmittedPassed ? "YES" : "NO");
    // The flags are coloured only when they differ, and the side that passed is Good.
    if (C.ExistingPassed != C.ResubmittedPassed) {
        Colour(A, C.ExistingPassed);
        Colour(B, C.ResubmittedPassed);
    }
    SetCounts("TotalRecords", C.ExistingTotalRecords, C.ResubmittedTotalRecords);
    SetCounts("WarningRecords", C.ExistingWarningRecords, C.ResubmittedWarningRecords);
    SetCounts("ErrorRecords", C.ExistingErrorRecords, C.ResubmittedErrorRecords);
    SetTexts("BrelmVersion", C.ExistingBrelmVersion, C.ResubmittedBrelmVersion);
    SetTexts("ICDEdition", C.ExistingICDEdition, C.ResubmittedICDEdition);
    SetTexts("ValdrixVersion", C.ExistingValdrixVersion, C.ResubmittedValdrixVersion);
    SetTexts("MetadataVersion", C.ExistingMetadataVersion, C.ResubmittedMetadataVersion);
}
