// The find dialog of the main window: a search text and a direction, searched in the current detail window.
#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;

//! A non-modal dialog with "Find what:", the direction and "Find Next"; the main window does the search.
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    //! The dialog, searching down at first.
    explicit TFindDialog(QWidget* Parent = nullptr);
    //! The search text.
    QString FindText() const;
    //! True when the search goes down.
    bool Down() const;

signals:
    //! "Find Next" was pressed.
    void Find();
    //! The dialog was closed.
    void Closed();

protected:
    void done(int Result) override;

private:
    QLineEdit* FText;    // edtFindWhat
    QRadioButton* FDown; // rbDown
};
