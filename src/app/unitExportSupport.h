// The export of a table: the export dialog, then the file, the clipboard or a mail.
#pragma once

#include <QString>

class TRowSource;

//! Exports a row source through the export dialog.
class TuPlyxExport {
public:
    //! The preset before an export and the name used after it.
    QString FileName;
    //! The folder a blank name writes "PlyxExported" to (the program's private temporary folder); empty
    //! when there is none.
    QString TempFolder;

    //! Asks for the format and destination and exports the visible columns of Source; false when the dialog
    //! was cancelled. Raises "Cannot find temp path" and "Could not email file %s (error = %d)".
    bool Export(TRowSource& Source);
    //! True when the last export's name was blank (so it went to the temporary folder).
    bool BlankName() const { return FBlankName; }

private:
    bool FBlankName = false;
};
