// The highlighter of rule scripts: keywords, strings, numbers and the three comment forms, with block
// comments carried across lines.
#pragma once

#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

//! Colours the Pascal script of rules in a text document.
class TPascalHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    //! The state of a line that ends inside a comment.
    enum TBlockState { bsNormal = 0, bsBraceComment = 1, bsParenComment = 2 };

    explicit TPascalHighlighter(QTextDocument* Document);

    //! The format of keywords.
    const QTextCharFormat& KeywordFormat() const { return FKeyword; }
    //! The format of strings ('...' and #nn).
    const QTextCharFormat& StringFormat() const { return FString; }
    //! The format of numbers.
    const QTextCharFormat& NumberFormat() const { return FNumber; }
    //! The format of comments.
    const QTextCharFormat& CommentFormat() const { return FComment; }

protected:
    void highlightBlock(const QString& Text) override;

private:
    QSet<QString> FKeywords;
    QTextCharFormat FKeyword;
    QTextCharFormat FString;
    QTextCharFormat FNumber;
    QTextCharFormat FComment;
};
