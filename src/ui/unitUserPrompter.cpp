/*
 * Implements the user prompter on Qt dialogs: message boxes, and text input, folder, file, colour,
 * font and print dialogs. Message boxes carry the application title. Message boxes and choosers
 * are parented to the active window. Prompter() returns the prompter installed with SetPrompter
 * when there is one, and otherwise one static Qt prompter, so callers can swap in another
 * implementation. A cancelled chooser gives an empty optional or false.
 */
#include "ui/unitUserPrompter.h"

#include "ui/unitApplicationTitle.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <algorithm>

namespace {

// This is null until SetPrompter installs a prompter. The pointer is not owned, so the installed
// prompter must outlive its use.
TUserPrompter* InstalledPrompter = nullptr;

// The active window is null when none of the program's windows has focus, and the box is then a
// top-level window.
QWidget* BoxParent() {
    return QApplication::activeWindow();
}

int ShowBox(QMessageBox::Icon Icon, const QString& Text, QMessageBox::StandardButtons Buttons,
            QMessageBox::StandardButton Default) {
    QMessageBox Box(Icon, ApplicationTitle(), Text, Buttons, BoxParent());
    // Plain text, so an error message that contains markup is shown literally.
    Box.setTextFormat(Qt::PlainText);
    Box.setDefaultButton(Default);
    // Returns the standard button that closed the box. The callers below compare it only with
    // their positive button, so any other result counts as the negative answer.
    return Box.exec();
}

} // namespace

void TQtUserPrompter::Information(const QString& Text) {
    ShowBox(QMessageBox::Information, Text, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtUserPrompter::Error(const QString& Text) {
    ShowBox(QMessageBox::Critical, Text, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtUserPrompter::Warning(const QString& Text) {
    ShowBox(QMessageBox::Warning, Text, QMessageBox::Ok, QMessageBox::Ok);
}

bool TQtUserPrompter::Confirm(const QString& Text) {
    return ShowBox(QMessageBox::Question, Text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

bool TQtUserPrompter::WarningOk(const QString& Text) {
    return ShowBox(QMessageBox::Warning, Text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
           QMessageBox::Ok;
}

bool TQtUserPrompter::ConfirmYesCancel(const QString& Text) {
    return ShowBox(QMessageBox::Question, Text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

TUserPrompter::TSaveChanges TQtUserPrompter::AskSaveChanges(const QString& Text) {
    switch (ShowBox(QMessageBox::Question, Text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save)) {
    case QMessageBox::Save:
        return TSaveChanges::Save;
    case QMessageBox::Discard:
        return TSaveChanges::Discard;
    // Any result other than Save or Discard, such as closing the box, counts as Cancel.
    default:
        return TSaveChanges::Cancel;
    }
}

bool TQtUserPrompter::WarningProceed(const QString& Text, const QString& Proceed) {
    QMessageBox Box(QMessageBox::Warning, ApplicationTitle(), Text, QMessageBox::Cancel, BoxParent());
    Box.setTextFormat(Qt::PlainText);
    // A button with the caller's caption is added beside Cancel. Cancel is the default, so
    // pressing Enter does not proceed.
    QPushButton* ProceedButton = Box.addButton(Proceed, QMessageBox::AcceptRole);
    Box.setDefaultButton(QMessageBox::Cancel);
    Box.exec();
    // The custom button is compared by pointer, because exec returns no standard button for it.
    return Box.clickedButton() == ProceedButton;
}

TUserPrompter::TConfirmAll TQtUserPrompter::ConfirmAll(const QString& Text) {
    switch (ShowBox(QMessageBox::Question, Text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::YesToAll,
                    QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return TConfirmAll::Yes;
    case QMessageBox::YesToAll:
        return TConfirmAll::YesToAll;
    case QMessageBox::NoToAll:
        return TConfirmAll::NoToAll;
    // No, and any other way of closing the box, both map to No.
    default:
        return TConfirmAll::No;
    }
}

std::optional<QString> TQtUserPrompter::InputText(const QString& Caption, const QString& Label,
                                                  const QString& Default) {
    bool Ok = false;
    const QString Text = QInputDialog::getText(BoxParent(), Caption, Label, QLineEdit::Normal, Default, &Ok);
    // Ok is false when the dialog was cancelled. An accepted empty text still returns an empty
    // string.
    if (!Ok)
        return std::nullopt;
    return Text;
}

std::optional<QString> TQtUserPrompter::ChooseFolder(const QString& Caption, const QString& Start) {
    const QString Folder = QFileDialog::getExistingDirectory(BoxParent(), Caption, Start);
    // The dialog gives an empty name when cancelled, so cancelling yields nullopt.
    if (Folder.isEmpty())
        return std::nullopt;
    return Folder;
}

std::optional<QString> TQtUserPrompter::ChooseOpenFile(const QString& Caption, const QString& Start,
                                                       const QString& Filter) {
    const QString Name = QFileDialog::getOpenFileName(BoxParent(), Caption, Start, Filter);
    if (Name.isEmpty())
        return std::nullopt;
    return Name;
}

std::optional<QStringList> TQtUserPrompter::ChooseOpenFiles(const QString& Caption, const QString& Start,
                                                            const QString& Filter) {
    // The last filter of the ";;" list is preselected. For "Text (*.txt);;All (*)" that is "All
    // (*)".
    QString Selected = Filter.section(QStringLiteral(";;"), -1);
    const QStringList Names = QFileDialog::getOpenFileNames(BoxParent(), Caption, Start, Filter, &Selected);
    if (Names.isEmpty())
        return std::nullopt;
    return Names;
}

std::optional<QString> TQtUserPrompter::ChooseOpenFileFiltered(const QString& Caption, const QString& Start,
                                                               const QStringList& Filters, int Selected) {
    QFileDialog Dialog(BoxParent(), Caption, Start);
    Dialog.setAcceptMode(QFileDialog::AcceptOpen);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setNameFilters(Filters);
    // An out-of-range Selected, such as -1, leaves the dialog's default filter.
    if (Selected >= 0 && Selected < Filters.size())
        Dialog.selectNameFilter(Filters.at(Selected));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return Dialog.selectedFiles().front();
}

std::optional<std::pair<QString, int>> TQtUserPrompter::ChooseSaveFile(const QString& Caption,
                                                                       const QString& Start,
                                                                       const QStringList& Filters,
                                                                       int Selected) {
    QFileDialog Dialog(BoxParent(), Caption, Start);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setNameFilters(Filters);
    if (Selected >= 0 && Selected < Filters.size())
        Dialog.selectNameFilter(Filters[Selected]);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // The index of the filter the user ended on is also returned. It is -1 if that filter is not
    // one of Filters.
    return std::make_pair(Dialog.selectedFiles().front(),
                          static_cast<int>(Filters.indexOf(Dialog.selectedNameFilter())));
}

std::optional<QColor> TQtUserPrompter::ChooseColor(const QColor& Initial) {
    const QColor Colour = QColorDialog::getColor(Initial, BoxParent());
    // QColorDialog returns an invalid colour when cancelled.
    if (!Colour.isValid())
        return std::nullopt;
    return Colour;
}

std::optional<QFont> TQtUserPrompter::ChooseFont(const QFont& Initial) {
    bool Ok = false;
    const QFont Font = QFontDialog::getFont(&Ok, Initial, BoxParent());
    if (!Ok)
        return std::nullopt;
    return Font;
}

int TQtUserPrompter::RunModal(QDialog& Dialog) {
    return Dialog.exec();
}

bool TQtUserPrompter::ChoosePrinter(QPrinter& Printer) {
    QPrintDialog Dialog(&Printer, QApplication::activeWindow());
    // The range runs from 1 to the printer's toPage, but at least 1. So a printer with no range
    // set still offers page 1.
    Dialog.setMinMax(1, std::max(1, Printer.toPage()));
    Dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    Dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return Dialog.exec() == QDialog::Accepted;
}

TUserPrompter& Prompter() {
    static TQtUserPrompter QtPrompter;
    // An installed prompter takes precedence. The static Qt prompter is built at the first call
    // and serves whenever none is installed.
    return InstalledPrompter ? *InstalledPrompter : QtPrompter;
}

void SetPrompter(TUserPrompter* Prompter) {
    InstalledPrompter = Prompter;
}

// The base prompter has no default printer, so callers get null unless an implementation overrides
// this.
std::unique_ptr<QPrinter> TUserPrompter::DefaultPrinter() {
    return nullptr;
}

std::unique_ptr<QPrinter> TQtUserPrompter::DefaultPrinter() {
    const QPrinterInfo Default = QPrinterInfo::defaultPrinter();
    // With no default printer set up, the result is null. Otherwise the result is a
    // high-resolution printer on the default printer, owned by the caller.
    if (Default.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(Default, QPrinter::HighResolution);
}
