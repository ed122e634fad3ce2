// Test support of the developer facilities' windows: a private copy of the editor fixture collection.
#pragma once

#include "../devtools_test_support.h"
#include "ui/ScriptedUserPrompter.h"

#include "metadata/unitRawDataCollectionsValdrix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <filesystem>

namespace devtest {

//! The fixture collection ED copied to a private repository and loaded.
class TEditorFixture {
public:
    TEditorFixture() {
        std::filesystem::create_directories(FDir.Path() / "MetaData");
        std::filesystem::copy(std::filesystem::path(VALDRIX_TEST_DIR) / "fixtures" / "ED",
                              FDir.Path() / "MetaData" / "ED");
        Collections.Load(FDir.Path() / "MetaData");
        Collection = Collections.FindByCode("ED");
    }
    //! A file of the collection's folder.
    std::filesystem::path File(const std::string& Name) const {
        return FDir.Path() / "MetaData" / "ED" / Name;
    }

    TRawDataCollectionsValdrix Collections;
    TRawDataCollectionValdrix* Collection = nullptr;

private:
    TTempFolder FDir;
};

//! Replaces the text of line Line (from 0) as the user would type it.
inline void TypeLine(QPlainTextEdit& Editor, int Line, const QString& Text) {
    QTextCursor Cursor(Editor.document()->findBlockByNumber(Line));
    Cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    Cursor.insertText(Text);
}

//! The text of line Line (from 0).
inline QString LineText(const QPlainTextEdit& Editor, int Line) {
    return Editor.document()->findBlockByNumber(Line).text();
}

//! Copies File into the test output folder for review. A test reads its own file, never the copy, which
//! another run of the test program at the same time may be rewriting.
inline void KeepForReview(const QString& File) {
    const QString Copy =
        QStringLiteral(VALDRIX_TEST_OUTPUT_DIR) + QLatin1Char('/') + QFileInfo(File).fileName();
    QDir().mkpath(QStringLiteral(VALDRIX_TEST_OUTPUT_DIR));
    QFile::remove(Copy);
    QFile::copy(File, Copy);
}

} // namespace devtest
