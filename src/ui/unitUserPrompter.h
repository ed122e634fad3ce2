// The one way the windows ask the user anything: message boxes, questions, inputs, the standard dialogs and
// the program's own modal dialogs.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class QDialog;
class QPrinter;

//! Every modal question, box, input and standard dialog of the program; tests install a scripted one.
class TUserPrompter {
public:
    //! The answers of a question that may be answered once for all.
    enum class TConfirmAll { Yes, No, NoToAll, YesToAll };
    //! The answers of a question about changes not saved.
    enum class TSaveChanges { Save, Discard, Cancel };

    virtual ~TUserPrompter() = default;

    //! An information box with OK.
    virtual void Information(const QString& Text) = 0;
    //! An error box with OK.
    virtual void Error(const QString& Text) = 0;
    //! A warning box with OK.
    virtual void Warning(const QString& Text) = 0;
    //! A question with Yes and No; true for Yes.
    virtual bool Confirm(const QString& Text) = 0;
    //! A warning with OK and Cancel; true for OK.
    virtual bool WarningOk(const QString& Text) = 0;
    //! A question with Yes and Cancel; true for Yes. A prompter that cannot ask answers Cancel.
    virtual bool ConfirmYesCancel(const QString& Text) {
        (void)Text;
        return false;
    }
    //! A question about changes not saved, with Save, Discard and Cancel. A prompter that cannot ask answers
    //! Cancel.
    virtual TSaveChanges AskSaveChanges(const QString& Text) {
        (void)Text;
        return TSaveChanges::Cancel;
    }
    //! A warning with the button Proceed (its caption) and Cancel; true for Proceed. A prompter that cannot
    //! ask answers Cancel.
    virtual bool WarningProceed(const QString& Text, const QString& Proceed) {
        (void)Text, (void)Proceed;
        return false;
    }
    //! A question with Yes, No, No to All and Yes to All.
    virtual TConfirmAll ConfirmAll(const QString& Text) {
        return Confirm(Text) ? TConfirmAll::Yes : TConfirmAll::No;
    }
    //! A line of text typed by the user; none when cancelled.
    virtual std::optional<QString> InputText(const QString& Caption, const QString& Label,
                                             const QString& Default) = 0;
    //! A folder chosen by the user, starting at Start; none when cancelled.
    virtual std::optional<QString> ChooseFolder(const QString& Caption, const QString& Start) = 0;
    //! An existing file chosen by the user, starting at Start, listing Filter ("Pictures (*.png *.bmp)");
    //! none when cancelled.
    virtual std::optional<QString> ChooseOpenFile(const QString& Caption, const QString& Start,
                                                  const QString& Filter) = 0;
    //! Existing files chosen together by the user, starting at Start, listing Filter; none when cancelled. A
    //! prompter that chooses one file at a time gives that one.
    virtual std::optional<QStringList> ChooseOpenFiles(const QString& Caption, const QString& Start,
                                                       const QString& Filter) {
        const std::optional<QString> File = ChooseOpenFile(Caption, Start, Filter);
        return File ? std::optional<QStringList>(QStringList{*File}) : std::nullopt;
    }
    //! An existing file chosen by the user, starting at Start, listing Filters with the one at Selected (from
    //! 0) chosen at first; none when cancelled.
    virtual std::optional<QString> ChooseOpenFileFiltered(const QString& Caption, const QString& Start,
                                                          const QStringList& Filters, int Selected) {
        (void)Selected;
        return ChooseOpenFile(Caption, Start, Filters.join(QStringLiteral(";;")));
    }
    //! A file name to save to, chosen by the user, starting at Start, listing Filters with the one at
    //! Selected (from 0) chosen at first: the name and the index of the filter chosen; none when cancelled.
    //! A prompter that cannot ask answers Cancel.
    virtual std::optional<std::pair<QString, int>>
    ChooseSaveFile(const QString& Caption, const QString& Start, const QStringList& Filters, int Selected) {
        (void)Caption, (void)Start, (void)Filters, (void)Selected;
        return std::nullopt;
    }
    //! A colour chosen by the user; none when cancelled.
    virtual std::optional<QColor> ChooseColor(const QColor& Initial) = 0;
    //! A font chosen by the user; none when cancelled.
    virtual std::optional<QFont> ChooseFont(const QFont& Initial) = 0;
    //! Shows one of the program's dialogs modally and gives its result (QDialog::Accepted or Rejected).
    virtual int RunModal(QDialog& Dialog) = 0;
    //! The print question for Printer, which carries the document name and the pages (from page 1 to its
    //! ToPage); the answer sets the printer, its output file and the page range. False when cancelled.
    virtual bool ChoosePrinter(QPrinter& Printer) = 0;
    //! The system's default printer, to print on without a question; none when there is no default printer.
    virtual std::unique_ptr<QPrinter> DefaultPrinter();
};

//! The prompter of Qt's message boxes and standard dialogs, over the active window.
class TQtUserPrompter : public TUserPrompter {
public:
    void Information(const QString& Text) override;
    void Error(const QString& Text) override;
    void Warning(const QString& Text) override;
    bool Confirm(const QString& Text) override;
    bool WarningOk(const QString& Text) override;
    bool ConfirmYesCancel(const QString& Text) override;
    TSaveChanges AskSaveChanges(const QString& Text) override;
    bool WarningProceed(const QString& Text, const QString& Proceed) override;
    TConfirmAll ConfirmAll(const QString& Text) override;
    std::optional<QString> InputText(const QString& Caption, const QString& Label,
                                     const QString& Default) override;
    std::optional<QString> ChooseFolder(const QString& Caption, const QString& Start) override;
    std::optional<QString> ChooseOpenFile(const QString& Caption, const QString& Start,
                                          const QString& Filter) override;
    std::optional<QStringList> ChooseOpenFiles(const QString& Caption, const QString& Start,
                                               const QString& Filter) override;
    std::optional<QString> ChooseOpenFileFiltered(const QString& Caption, const QString& Start,
                                                  const QStringList& Filters, int Selected) override;
    std::optional<std::pair<QString, int>> ChooseSaveFile(const QString& Caption, const QString& Start,
                                                          const QStringList& Filters, int Selected) override;
    std::optional<QColor> ChooseColor(const QColor& Initial) override;
    std::optional<QFont> ChooseFont(const QFont& Initial) override;
    int RunModal(QDialog& Dialog) override;
    bool ChoosePrinter(QPrinter& Printer) override;
    std::unique_ptr<QPrinter> DefaultPrinter() override;
};

//! The program's prompter: the one installed, else a Qt prompter.
TUserPrompter& Prompter();
//! Installs Prompter as the program's (not owned); null puts the Qt prompter back.
void SetPrompter(TUserPrompter* Prompter);
