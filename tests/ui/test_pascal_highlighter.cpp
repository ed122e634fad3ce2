// Tests of the rule-script highlighter: keywords of the script language, strings, numbers and comments, with
// block comments carried across lines.
#include "ui/unitPascalHighlighter.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

//! The kind of format at each character of line Line: k keyword, s string, n number, c comment, . none.
std::string Kinds(const QTextDocument& Document, const TPascalHighlighter& Highlighter, int Line) {
    const QTextBlock Block = Document.findBlockByNumber(Line);
    std::string Result(static_cast<std::size_t>(Block.length() - 1), '.');
    for (const QTextLayout::FormatRange& Range : Block.layout()->formats()) {
        char Kind = '?';
        if (Range.format == Highlighter.KeywordFormat())
            Kind = 'k';
        else if (Range.format == Highlighter.StringFormat())
            Kind = 's';
        else if (Range.format == Highlighter.NumberFormat())
            Kind = 'n';
        else if (Range.format == Highlighter.CommentFormat())
            Kind = 'c';
        for (int i = Range.start; i < Range.start + Range.length && i < static_cast<int>(Result.size()); ++i)
            Result[static_cast<std::size_t>(i)] = Kind;
    }
    return Result;
}

} // namespace

TEST(PascalHighlighter, TokensAndCommentsAcrossLines) {
    QTextDocument Document;
    TPascalHighlighter Highlighter(&Document);
    Document.setPlainText("If x = 'it''s' then y := #13 + 42; // done\n"
                          "{ open\n"
                          "still } begin (* again\n"
                          "*) End\n"
                          "Result := Begins;");
    Highlighter.rehighlight();
    EXPECT_EQ(Kinds(Document, Highlighter, 0), "kk.....sssssss.kkkk......sss...nn..ccccccc");
    EXPECT_EQ(Kinds(Document, Highlighter, 1), "cccccc");
    EXPECT_EQ(Kinds(Document, Highlighter, 2), "ccccccc.kkkkk.cccccccc");
    EXPECT_EQ(Kinds(Document, Highlighter, 3), "cc.kkk");
    EXPECT_EQ(Kinds(Document, Highlighter, 4), "................."); // "Begins" is a name
    EXPECT_EQ(Document.findBlockByNumber(1).userState(), TPascalHighlighter::bsBraceComment);
    EXPECT_EQ(Document.findBlockByNumber(2).userState(), TPascalHighlighter::bsParenComment);
    EXPECT_EQ(Document.findBlockByNumber(3).userState(), TPascalHighlighter::bsNormal);
}
