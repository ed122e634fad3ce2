// The export dialog: file name, format and destination (a file, the clipboard or a mail).
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

//! "Plyx Export...": asks for a file name, an export format and where the export goes.
class TdlgPlyxExport : public QDialog {
    Q_OBJECT
public:
    //! Where the export goes.
    enum class TDestination { None, File, Clipboard, Mail };

    explicit TdlgPlyxExport(QWidget* Parent = nullptr);

    //! Presets the file name: its extension chooses the first format of that extension (ignoring case), then
    //! the name is brought in line with the format.
    void SetFileName(const QString& Name);
    //! The file name typed.
    QString FileName() const;
    //! The chosen format's position in the list.
    int FormatIndex() const;
    //! Chooses the format at Index and brings the name in line.
    void SetFormatIndex(int Index);
    //! The destination chosen by the button that closed the dialog.
    TDestination Destination() const { return FDestination; }
    //! True when the written file is to be opened.
    bool OpenFile() const;
    //! Shows only the buttons of Save, Copy and Send whose flags are set; hidden ones take no room.
    void SetVisibleButtons(bool Save, bool Copy, bool Send);

    //! "Save": a blank name is refused with an information; otherwise the file destination.
    void SaveClicked();
    //! "Copy": the clipboard destination.
    void CopyClicked();
    //! "Send": the mail destination.
    void SendClicked();
    //! The browse button: a save dialog for the chosen format.
    void BrowseClicked();

private:
    QLineEdit* FFileName;
    QComboBox* FFormat;
    QPushButton* FSave;
    QPushButton* FCopy;
    QPushButton* FSend;
    QCheckBox* FOpenFile;
    TDestination FDestination = TDestination::None;

    void AlignName();
};
