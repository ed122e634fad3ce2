// The e-mail signature form: the sender's name, section, branch, division, department, country, phone and
// fax.
#pragma once

#include <QDialog>

#include <array>

class QLineEdit;

//! The dialog "Confirm email signature".
class TdlgSpecifyEmailSign : public QDialog {
    Q_OBJECT
public:
    //! The captions of the edits, in order.
    static const std::array<const char*, 8> Captions;
    //! The empty form.
    explicit TdlgSpecifyEmailSign(QWidget* Parent = nullptr);
    //! The edit of caption Index.
    QLineEdit* Edit(int Index) const { return FEdits[static_cast<std::size_t>(Index)]; }

private:
    std::array<QLineEdit*, 8> FEdits{};
};
