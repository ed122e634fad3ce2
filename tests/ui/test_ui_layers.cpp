// Tests of the window layers: text conversions for the windows, the guarded call, the read-only dataset model
// and the navigation bar.
#include "ScriptedUserPrompter.h"

#include "foundation/unitFieldDefs.h"
#include "foundation/unitMemTable.h"
#include "reportlayer/unitRowSource.h"
#include "ui/unitApplicationTitle.h"
#include "ui/unitDesktop.h"
#include "ui/unitGridModel.h"
#include "ui/unitGuarded.h"
#include "ui/unitHelpWindow.h"
#include "ui/unitNavBar.h"
#include "ui/unitPathShortening.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace valtest;

// Repository bytes are decoded one byte to one character, and DataBytes maps them back. This test
// checks the round trip both ways on the same string.
TEST(WindowTexts, RepositoryBytesBecomeTheirCharactersAndFileNamesKeepTheirBytes) {
    // Bytes 0x80-0x9F are the code page's own characters, not control characters; 0xE9 is e acute.
    EXPECT_EQ(DataText("caf\xE9 \x80 \x96 \x9F"), QString::fromUtf8("café € – Ÿ"));
    EXPECT_EQ(DataBytes(QString::fromUtf8("café € – Ÿ")), "caf\xE9 \x80 \x96 \x9F");
    // A file name that is not Windows-1252 (Greek letters) goes through the file-name coding unchanged.
    const std::string Greek = "/tmp/\xCE\xB1\xCE\xB2.txt";
    // The Greek bytes are valid UTF-8. They come back as the same bytes after a round trip through
    // FileNameText and FileNameBytes.
    EXPECT_EQ(FileNameText(Greek), QString::fromUtf8("/tmp/αβ.txt"));
    EXPECT_EQ(FileNameBytes(FileNameText(Greek)), Greek);
    // Engine messages: valid UTF-8 stays, other bytes are read as Windows-1252.
    EXPECT_EQ(MessageText("Cannot open /tmp/\xCE\xB1.txt"), QString::fromUtf8("Cannot open /tmp/α.txt"));
    // 0xE9 followed by 't' is not valid UTF-8, so the message's bytes are read as Windows-1252
    // instead.
    EXPECT_EQ(MessageText("Bad value \"\xE9t\xE9\""), QString::fromUtf8("Bad value \"été\""));
}

TEST(Guarded, AnExceptionBecomesAnErrorBoxAndGoesNoFurther) {
    TScriptedUserPrompter Prompts;
    // The scripted prompter expects exactly one error prompt, carrying the exception's message.
    Prompts.Expect(TPrompt::Error, "Disk full");
    // Guarded catches the exception, shows it, and returns false instead of letting it propagate.
    EXPECT_FALSE(Guarded([] { throw std::runtime_error("Disk full"); }));
    int Runs = 0;
    // Without an exception, Guarded returns true and runs the callable exactly once.
    EXPECT_TRUE(Guarded([&] { ++Runs; }));
    EXPECT_EQ(Runs, 1);
}

TEST(DatasetModel, ShowsTheVisibleFieldsOfEveryRecordWithoutMovingTheCursor) {
    TMemTable Table;
    Table.FieldDefs().Add("Item", TFieldType::ftString, 20);
    Table.FieldDefs().Add("Hidden", TFieldType::ftString, 5);
    Table.FieldDefs().Add("Records", TFieldType::ftString, 20);
    Table.Open();
    // Hiding the middle field must drop it from the default grid columns.
    Table.FieldByName("Hidden").SetVisible(false);
    // "Caf\xE9" is stored in repository bytes and must read back as "Café" through the model.
    for (const auto& [Item, Records] :
         {std::pair{"Checked", "35"}, {"Good", "29 (82.9%)"}, {"Caf\xE9", "1"}}) {
        Table.Append();
        Table.FieldByName("Item").SetAsString(Item);
        Table.FieldByName("Records").SetAsString(Records);
        Table.Post();
    }
    // The memory table read by position, and the same table read through its cursor as any other dataset.
    const std::pair<const char*, std::function<std::unique_ptr<TRowSource>()>> Sources[] = {
        {"by position", [&] { return MakeDatasetRowSource(Table); }},
        {"by cursor", [&] { return std::make_unique<TDatasetRowSource>(Table); }}};
    // Both ways of reading the table must pass the same checks.
    for (const auto& [Name, Make] : Sources) {
        SCOPED_TRACE(Name);
        // The cursor is parked on record 2 so the check below can prove that reading every row
        // leaves it there.
        Table.SetRecNo(2);
        TGridModel Model;
        std::unique_ptr<TRowSource> Source = Make();
        // With no column lists given, only the visible fields are chosen: Item and Records, which
        // is two columns.
        std::vector<int> Columns = ChooseGridColumns(*Source, {}, {});
        // The model takes ownership of the source, so Source must not be used after the move.
        Model.SetOwnedSource(std::move(Source), std::move(Columns));
        EXPECT_EQ(Model.rowCount(), 3);
        EXPECT_EQ(Model.columnCount(), 2);
        EXPECT_EQ(Model.headerData(1, Qt::Horizontal).toString(), "Records");
        EXPECT_EQ(Model.data(Model.index(0, 0)).toString(), "Checked");
        EXPECT_EQ(Model.data(Model.index(1, 1)).toString(), "29 (82.9%)");
        EXPECT_EQ(Model.data(Model.index(2, 0)).toString(), QString::fromUtf8("Café"));
        EXPECT_EQ(Table.RecNo(), 2);
        EXPECT_FALSE(Model.flags(Model.index(0, 0)) & Qt::ItemIsEditable);
        // CellData supplies per-cell values for extra roles. Here only row 0's background is
        // yellow, and other roles or rows get an empty QVariant.
        Model.CellData = [](std::size_t Row, int, int Role) {
            return Role == Qt::BackgroundRole && Row == 0 ? QVariant(QColor(Qt::yellow)) : QVariant();
        };
        EXPECT_EQ(Model.data(Model.index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
        // Clearing the source leaves no columns.
        Model.SetSource(nullptr, {});
        EXPECT_EQ(Model.columnCount(), 0);
    }
    TGridModel Model;
    // Columns 0 and 2 are named explicitly, bypassing ChooseGridColumns.
    Model.SetOwnedSource(MakeDatasetRowSource(Table), {0, 2});
    Table.EmptyTable();
    // Refresh re-reads the source after the table is emptied, so the row count drops to zero.
    Model.Refresh();
    EXPECT_EQ(Model.rowCount(), 0);
}

TEST(NavBar, ItemsFollowTheirActionsAndOneIsMarkedCurrent) {
    TNavBar Bar;
    QAction First("First"), Second("Second");
    TNavBarGroup* Group = Bar.AddGroup("bgTest", "Test");
    TNavBarItem* A = Group->AddItem(&First, "biFirst");
    TNavBarItem* B = Group->AddItem(&Second, "biSecond");
    Bar.show();
    // An item's visibility, enabled state and triggering follow its action.
    Second.setVisible(false);
    EXPECT_TRUE(B->isHidden());
    Second.setVisible(true);
    EXPECT_FALSE(B->isHidden());
    // The current item is chosen by its action. It is marked with the "current" property, which is
    // cleared on the others.
    Bar.SetCurrentItem(&Second);
    EXPECT_TRUE(B->property("current").toBool());
    EXPECT_FALSE(A->property("current").toBool());
    First.setEnabled(false); // a change of the action keeps the mark
    Second.setEnabled(false);
    EXPECT_TRUE(B->property("current").toBool());
    EXPECT_FALSE(B->isEnabled());
    int Triggered = 0;
    QObject::connect(&First, &QAction::triggered, [&] { ++Triggered; });
    First.setEnabled(true);
    A->click();
    EXPECT_EQ(Triggered, 1);
    // Collapsing a group hides its items.
    Group->SetExpanded(false);
    EXPECT_FALSE(A->isVisible());
    EXPECT_EQ(Group->Caption(), "Test");
    // The group's first argument becomes its object name, so findChild can locate the group by it.
    EXPECT_EQ(Bar.findChild<TNavBarGroup*>("bgTest"), Group);
}

TEST(NavBar, ABarSqueezedBesideItsNeighbourKeepsItsWidestGroupWhole) {
    QSplitter Splitter;
    // With collapsing off, the splitter cannot take the bar down to zero width.
    Splitter.setChildrenCollapsible(false);
    auto* Bar = new TNavBar(&Splitter);
    auto* Wide = new QLabel(QStringLiteral("Associated Reject  339,754 (95.1%)"));
    // The label's minimum width is its full text width, so it cannot be squeezed.
    Wide->setMinimumWidth(Wide->sizeHint().width());
    Bar->AddGroup("bgSummary", "Summary")->SetContent(Wide);
    Splitter.addWidget(new QWidget(&Splitter));
    Splitter.resize(900, 300);
    Splitter.show();
    // Asking for zero width for the bar must still leave the label fully inside its viewport.
    Splitter.setSizes({0, 900});
    QCoreApplication::processEvents();
    const QRect Shown(Wide->mapTo(Bar->viewport(), QPoint(0, 0)), Wide->size());
    EXPECT_TRUE(Bar->viewport()->rect().contains(Shown))
        << "content to " << Shown.right() << " in a viewport " << Bar->viewport()->width() << " wide";
    // Content that grows later widens the bar.
    Wide->setMinimumWidth(Wide->minimumWidth() + 120);
    for (int Round = 0; Round < 8; ++Round) // the layouts pass the request up one level per round
        QCoreApplication::processEvents();
    Splitter.setSizes({0, 900});
    QCoreApplication::processEvents();
    EXPECT_GE(Bar->viewport()->width(), Wide->minimumWidth());
}

TEST(PathShortening, LeadingFoldersGiveWayOneByOneAndTheRootLast) {
    // Forms run from longest to shortest. Leading folders become "..." one at a time, then the
    // root goes, then only the file name remains.
    EXPECT_EQ(
        ShortenedPathForms("/a/b/c/f.txt"),
        (QStringList{"/a/b/c/f.txt", "/.../b/c/f.txt", "/.../c/f.txt", "/.../f.txt", ".../f.txt", "f.txt"}));
    // A bare file name has a single form.
    EXPECT_EQ(ShortenedPathForms("f.txt"), QStringList{"f.txt"});
    const QFontMetrics Metrics(QFont("DejaVu Sans", 10));
    const QString Path = "/home/user/data/2019/file.txt";
    // Given exactly a form's width, ShortenPath returns that form, so it picks the longest form
    // that fits.
    for (const QString& Form : ShortenedPathForms(Path))
        EXPECT_EQ(ShortenPath(Path, Metrics, Metrics.horizontalAdvance(Form)), Form);
    // When no form fits, the bare file name is returned.
    EXPECT_EQ(ShortenPath(Path, Metrics, 1), "file.txt");
}

TEST(HelpWindow, LoadsPagesAndPicturesOnlyFromTheFolderOfThePageShown) {
    QTemporaryDir Root;
    ASSERT_TRUE(Root.isValid());
    QDir(Root.path()).mkpath("Help");
    auto Write = [](const QString& Name, const QByteArray& Text) {
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Text);
    };
    Write(Root.path() + "/Help/Topic.html", "<p>Help text</p>");
    Write(Root.path() + "/Help/Other.html", "<p>Other</p>");
    // This page sits outside the Help folder, one level up.
    Write(Root.path() + "/secret.html", "<p>Secret</p>");
    THelpWindow Window;
    Window.ShowPage(Root.path() + "/Help/Topic.html");
    EXPECT_TRUE(Window.toPlainText().contains("Help text"));
    // A relative link within the shown page's folder loads.
    EXPECT_TRUE(Window.loadResource(QTextDocument::HtmlResource, QUrl("Other.html")).isValid());
    // A relative path climbing out of the folder is refused, and so is an absolute file URL or a
    // remote image below.
    EXPECT_FALSE(Window.loadResource(QTextDocument::HtmlResource, QUrl("../secret.html")).isValid());
    EXPECT_FALSE(
        Window.loadResource(QTextDocument::HtmlResource, QUrl::fromLocalFile(Root.path() + "/secret.html"))
            .isValid());
    EXPECT_FALSE(
        Window.loadResource(QTextDocument::ImageResource, QUrl("https://example.org/a.png")).isValid());
}

TEST(HelpWindow, HelpAskedForFromAModalWindowBelongsToItAndStandsInFrontOfIt) {
    QTemporaryDir Root;
    ASSERT_TRUE(Root.isValid());
    const QString Page = Root.path() + "/Topic.html";
    QFile File(Page);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("<p>Help text</p>");
    File.close();
    QWidget Main;
    Main.show();
    // The note is a modal child of the main window, and becomes the active modal widget.
    auto Note = std::make_unique<QDialog>(&Main);
    Note->setModal(true);
    Note->show();
    ASSERT_EQ(QApplication::activeModalWidget(), Note.get());
    // The QPointer turns null when the help window is deleted, which the test uses to detect its
    // destruction.
    QPointer<THelpWindow> Help = ShowHelpWindow(Page);
    ASSERT_TRUE(Help);
    // A window of the modal one is not blocked by it, and is shown over it.
    EXPECT_EQ(Help->parentWidget(), Note.get());
    EXPECT_TRUE(Help->isWindow());
    EXPECT_TRUE(Help->isVisible());
    EXPECT_TRUE(Help->toPlainText().contains("Help text"));
    // Closing the note closes its help with it; later help stands on its own again.
    Note.reset();
    EXPECT_TRUE(Help.isNull());
    Help = ShowHelpWindow(Page);
    ASSERT_TRUE(Help);
    // With no modal window active, the new help window has no parent, so the test deletes it
    // itself.
    EXPECT_EQ(Help->parentWidget(), nullptr);
    EXPECT_TRUE(Help->isWindow());
    // A page that does not exist gives no window.
    EXPECT_EQ(ShowHelpWindow(Root.path() + "/Missing.html"), nullptr);
    delete Help;
}

TEST(Desktop, AFileNoProgramOpensIsNamedToTheUser) {
    // A desktop opener that finds no program for the file, as xdg-open does without an association.
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    QFile Opener(Folder.filePath("xdg-open"));
    ASSERT_TRUE(Opener.open(QIODevice::WriteOnly));
    // The script writes the no-program message to standard error and exits with status 3.
    Opener.write("#!/bin/sh\necho \"no method available for opening '$1'\" >&2\nexit 3\n");
    Opener.close();
    Opener.setPermissions(Opener.permissions() | QFileDevice::ExeOwner);
    const QByteArray Path = qgetenv("PATH");
    // The script's folder goes first on PATH so it is found before any real opener.
    qputenv("PATH", QFile::encodeName(Folder.path()) + ":" + Path);
    const QString Log = Folder.filePath("ProcessingLog.txt");
    {
        TScriptedUserPrompter Prompts;
        Prompts.Expect(TPrompt::Error, NoProgramToOpenText(Log));
        // The error prompt may arrive only through later events. The loop below pumps events until
        // it has been shown or 20 seconds pass.
        TQtDesktop().OpenFile(Log);
        const QDeadlineTimer Deadline(20000);
        while (!Prompts.AllAsked() && !Deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(NoProgramToOpenText(Log).contains(Log));
    }
    // PATH is restored to its saved value.
    qputenv("PATH", Path);
}
