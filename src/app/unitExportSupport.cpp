/*
 * Exports the visible columns of a row source. Export runs the export dialog, chooses the target
 * name, writes a file in the chosen format or fills the clipboard, and then either mails the file
 * or opens it. FileName is read as the preset and written back with the name that was used.
 * FBlankName records whether a blank name sent the output to the temporary folder.
 */
#include "app/unitExportSupport.h"

#include "app/dialogPlyxExport.h"
#include "common/Exceptions.h"
#include "foundation/unitProgressStatus.h"
#include "foundation/unitTextCodec.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitDesktop.h"
#include "ui/unitExportWriters.h"
#include "ui/unitUserPrompter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

#include <cmath>

bool TuPlyxExport::Export(TRowSource& Source) {
    TdlgPlyxExport Dialog;
    Dialog.SetFileName(FileName);
    if (Prompter().RunModal(Dialog) != QDialog::Accepted)
        return false;
    const int Index = Dialog.FormatIndex();
    // A negative format index (no selection) falls back to the first format.
    const TExportFormat Format = ExportFormatList()[static_cast<std::size_t>(std::max(0, Index))].Format;
    FileName = Dialog.FileName();
    FBlankName = FileName.trimmed().isEmpty();
    QString Target = FileName;
    if (FBlankName) {
        // A blank name needs a usable temporary folder, which is created when it is missing;
        // otherwise the export throws.
        if (TempFolder.isEmpty() || !QDir().mkpath(TempFolder))
            throw Exception("Cannot find temp path");
        Target = QDir(TempFolder).filePath("PlyxExported");
    }
    if (Dialog.Destination() != TdlgPlyxExport::TDestination::Clipboard) {
        const QString Suffix = QFileInfo(Target).suffix();
        if (!Suffix.isEmpty())
            Target.chop(Suffix.size() + 1);
        Target += QString::fromStdString(ExportExtension(Format));
        FileName = Target;
    }

    // The visible columns of the source.
    std::vector<int> Columns;
    for (int c = 0; c < Source.ColumnCount(); ++c)
        if (Source.Column(c).Visible)
            Columns.push_back(c);
    TSubsetRowSource Rows(Source, Columns, {}, true);
    const std::size_t Total = Rows.RowCount();

    TExportOptions Options;
    Options.TempFolder = TempFolder.toStdString();
    // Progress is a rounded percentage: 1 of 3 rows gives lround(33.3), which is 33.
    Options.Progress = [](std::size_t Done, std::size_t All) {
        if (All > 0) {
            const int Percent =
                static_cast<int>(std::lround(100.0 * static_cast<double>(Done) / static_cast<double>(All)));
            ProgressStatus.UpdateProgress("Exporting (" + std::to_string(Percent) + "%)",
                                          static_cast<float>(Percent));
        } else {
            ProgressStatus.UpdateProgress("Exporting", 0);
        }
    };
    // The second argument is false for an empty table.
    ProgressStatus.StartProgress("Exporting", Total > 0);
    {
        // End lives only around the writing, so whatever it does when destroyed happens before
        // mailing or opening, and also when writing throws.
        TProgressEnd End;
        if (Dialog.Destination() == TdlgPlyxExport::TDestination::Clipboard) {
            std::string Text;
            for (int c = 0; c < Rows.ColumnCount(); ++c)
                Text += (c ? "\t" : "") + Rows.Column(c).Caption;
            Text += "\n";
            for (std::size_t r = 0; r < Total; ++r) {
                for (int c = 0; c < Rows.ColumnCount(); ++c)
                    Text += (c ? "\t" : "") + Rows.Text(r, c);
                Text += "\n";
            }
            auto* Data = new QMimeData;
            // The rows are stored as Windows-1252 text, converted to UTF-8 here; the HTML export
            // goes to the clipboard beside it.
            Data->setText(QString::fromUtf8(Win1252ToUtf8(Text)));
            Data->setHtml(QString::fromStdString(ExportToBytes(TExportFormat::Html, Rows)));
            QApplication::clipboard()->setMimeData(Data);
        } else {
            WriteExport(Format, Rows, QFile::encodeName(Target).toStdString(), Options);
        }
    }

    if (Dialog.Destination() == TdlgPlyxExport::TDestination::Mail) {
        const int Result = Desktop().SendMail(Target, "Exported File From " + ApplicationTitle());
        // A nonzero result from the mail call is raised as an exception that carries the code.
        if (Result != 0)
            throw Exception(
                QStringLiteral("Could not email file %1 (error = %2)").arg(Target).arg(Result).toStdString());
    } else if (Dialog.Destination() == TdlgPlyxExport::TDestination::File && Dialog.OpenFile()) {
        Desktop().OpenFile(Target);
    }
    return true;
}
