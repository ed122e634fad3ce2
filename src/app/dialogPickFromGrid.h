// The pick-from-grid dialog: shows a table and returns the key values of the rows the user picked.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class TGridControl;
class TRowSource;

//! A modal dialog over a table that gives the key values of the picked rows, in the order they were picked.
class TdlgPickFromGrid : public QDialog {
    Q_OBJECT
public:
    explicit TdlgPickFromGrid(QWidget* Parent = nullptr);
    ~TdlgPickFromGrid() override;

    //! The dialog's caption.
    void SetCaption(const QString& Text) { setWindowTitle(Text); }
    //! The prompt above the grid.
    void SetPrompt(const QString& Text);
    //! Lets the user pick several rows (extended selection) or one.
    void SetMultiSelect(bool On);
    //! Shows Source (owned) and remembers KeyField, the column whose values are picked; fits the width.
    void SetData(std::unique_ptr<TRowSource> Source, const QString& KeyField);
    //! The key values of the selected rows as text, in the order the rows were selected.
    QStringList GetPickedValues() const;
    //! The grid.
    TGridControl& Grid() const { return *FGrid; }

private:
    QLabel* FPrompt;
    TGridControl* FGrid;
    QPushButton* FSelect;
    QPushButton* FCancel;
    QString FKeyField;
    std::vector<std::size_t> FPickOrder; // source rows in the order they were selected

    void FitWidth();
};
