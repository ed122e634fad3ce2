// The base of the main window's detail windows: title band, closing rule, edit operations and drill-down
// link.
#pragma once

#include <QColor>
#include <QFlags>
#include <QString>
#include <QWidget>

class QLabel;
class QMdiSubWindow;

//! An edit operation a detail window supports.
enum class TDetailCapability : unsigned {
    dcCopy = 1,      //!< "&Copy"
    dcPrint = 2,     //!< "&Print"
    dcExport = 4,    //!< "&Export"
    dcSelectAll = 8, //!< "Select &All"
    dcFind = 16      //!< "&Find..." and "Find &Next"
};
Q_DECLARE_FLAGS(TDetailCapabilities, TDetailCapability)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDetailCapabilities)

//! How grid windows draw the cells of their drill-down links.
struct TLinkStyle {
    bool Underline = true;       //!< the text is underlined
    QColor TextColor = Qt::blue; //!< the text colour
};

//! A detail window of the main window (a widget in a sub-window of its client area, or a window of its own
//! for a free-standing kind).
class TfrmDetailBase : public QWidget {
    Q_OBJECT
public:
    //! A closable window without capabilities; the title is the widget's window title.
    explicit TfrmDetailBase(QWidget* Parent = nullptr);
    ~TfrmDetailBase() override;

    //! Applies the current style theme to the window's views; called when the window is first shown and when
    //! the theme changes.
    virtual void ApplyStyleSheets();
    //! Copies the window's content to the clipboard.
    virtual void CopyToClipboard();
    //! Prints (or previews) the window's content.
    virtual void Print();
    //! Exports the window's content to a file.
    virtual void Export();
    //! Starts a search for Text; the base keeps Text as FindText (overrides call it first).
    virtual void Find(const QString& Text);
    //! Continues the last search downwards (Down) or upwards.
    virtual void FindNext(bool Down);
    //! Ends the search; the base empties FindText.
    virtual void EndFind();
    //! Selects everything in the window.
    virtual void SelectAll();

    //! True when building the window's content was cancelled by the user: the main window closes it at once.
    virtual bool BuildCancelled() const { return false; }

    //! Sets the title and shows it where the window's state wants it.
    void SetTitle(const QString& Text);
    //! The title.
    const QString& Title() const { return FTitle; }
    //! Sets the edit operations the main window offers for this window.
    void SetCapabilities(TDetailCapabilities Value) { FCapabilities = Value; }
    //! The edit operations the window supports.
    TDetailCapabilities Capabilities() const { return FCapabilities; }
    //! Lets the user close the window, or not (no close button, close requests refused).
    void SetClosable(bool Value);
    //! Whether the user may close the window.
    bool Closable() const { return FClosable; }
    //! The text of the last search started with Find.
    const QString& FindText() const { return FFindText; }
    //! The style of drill-down link cells.
    const TLinkStyle& LinkStyle() const { return FLinkStyle; }
    //! The frame of the window: its sub-window, or the window itself when it stands free.
    QWidget* Frame();
    //! Shows the title in the band when the frame is maximised, else as the frame's caption.
    void UpdateTitle();
    //! True while the title band is shown.
    bool TitleBandVisible() const;
    //! The text of the title band.
    QString TitleBandText() const;

signals:
    //! The user clicked a link cell: the field name, the value as text and the record type when it has one.
    void OnLinkClick(const QString& FieldName, const QString& Value, const QString& RecordType);

protected:
    //! The area below the title band where derived windows place their content.
    QWidget* Client() const { return FClient; }
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    void WatchFrame();

    QWidget* FTitlePanel;                   // pnlTitle
    QLabel* FTitleLabel;                    // lblTitle
    QWidget* FClient;                       // the content area
    TDetailCapabilities FCapabilities;      // the edit operations offered
    bool FClosable = true;                  // the user may close the window
    QString FFindText;                      // the text of the last Find
    TLinkStyle FLinkStyle;                  // link cells
    QString FTitle;                         // the title
    QMdiSubWindow* FWatchedFrame = nullptr; // the sub-window whose events are watched
    bool FStyled = false;                   // ApplyStyleSheets ran at the first showing
};
