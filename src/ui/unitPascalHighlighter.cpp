/*
 * Colours Pascal script text one line at a time. Keywords come from the script lexer's list, and
 * there are separate formats for keywords, strings and #char codes, numbers, and comments. A brace
 * comment or a (* *) comment that does not close on its line sets a block state. The next line
 * reads that state and continues the comment until the matching closer.
 */
#include "ui/unitPascalHighlighter.h"

#include "script/ScriptLexer.h"

TPascalHighlighter::TPascalHighlighter(QTextDocument* Document) : QSyntaxHighlighter(Document) {
    for (const std::string_view Keyword : ScriptKeywords())
        FKeywords.insert(QString::fromLatin1(Keyword.data(), static_cast<qsizetype>(Keyword.size())));
    FKeyword.setFontWeight(QFont::Bold);
    FKeyword.setForeground(QColor(0, 0, 128));
    FString.setForeground(QColor(128, 0, 0));
    FNumber.setForeground(QColor(0, 0, 255));
    FComment.setForeground(QColor(0, 128, 0));
    FComment.setFontItalic(true);
}

void TPascalHighlighter::highlightBlock(const QString& Text) {
    const qsizetype Length = Text.size();
    qsizetype i = 0;
    // The state is reset first, so a line that closes its comment stops passing the state on. Qt
    // re-highlights the following line whenever a line's final state changes.
    setCurrentBlockState(bsNormal);
    // A comment that the line before left open.
    if (previousBlockState() == bsBraceComment || previousBlockState() == bsParenComment) {
        const bool Brace = previousBlockState() == bsBraceComment;
        // Each kind of comment ends only at its own closer: a brace comment at '}' and a paren
        // comment at '*)'. The other closer inside it is just comment text.
        const qsizetype End = Brace ? Text.indexOf('}') : Text.indexOf("*)");
        if (End < 0) {
            setFormat(0, static_cast<int>(Length), FComment);
            setCurrentBlockState(previousBlockState());
            return;
        }
        // Example: the previous state is paren and Text is "x *) y". End is 2, so i becomes 4 and
        // columns 0 to 3 are coloured as comment.
        i = End + (Brace ? 1 : 2);
        setFormat(0, static_cast<int>(i), FComment);
    }
    while (i < Length) {
        const QChar C = Text[i];
        if (C == '/' && i + 1 < Length && Text[i + 1] == '/') {
            setFormat(static_cast<int>(i), static_cast<int>(Length - i), FComment);
            return;
        }
        if (C == '{' || (C == '(' && i + 1 < Length && Text[i + 1] == '*')) {
            const bool Brace = C == '{';
            // The search for '*)' starts two past the opener, so "(*)" does not count as closing
            // itself.
            const qsizetype End = Brace ? Text.indexOf('}', i + 1) : Text.indexOf("*)", i + 2);
            if (End < 0) {
                setFormat(static_cast<int>(i), static_cast<int>(Length - i), FComment);
                setCurrentBlockState(Brace ? bsBraceComment : bsParenComment);
                return;
            }
            const qsizetype Stop = End + (Brace ? 1 : 2);
            setFormat(static_cast<int>(i), static_cast<int>(Stop - i), FComment);
            i = Stop;
            continue;
        }
        // A doubled quote is an escaped quote inside the string. Example: 'it''s' skips the pair
        // at 3 and 4 and stops after index 6, giving length 7. A string that never closes runs to
        // the end of the line.
        if (C == '\'') {
            qsizetype j = i + 1;
            while (j < Length) {
                if (Text[j] == '\'') {
                    if (j + 1 < Length && Text[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            setFormat(static_cast<int>(i), static_cast<int>(j - i), FString);
            i = j;
            continue;
        }
        if (C == '#') {
            qsizetype j = i + 1;
            if (j < Length && Text[j] == '$')
                ++j;
            while (j < Length &&
                   (Text[j].isDigit() || (Text[j].toLower() >= 'a' && Text[j].toLower() <= 'f')))
                ++j;
            setFormat(static_cast<int>(i), static_cast<int>(j - i), FString);
            i = j;
            continue;
        }
        // '$' starts a number only when a letter or digit follows it. A '.' joins the number only
        // before a digit, so "1.5" is one number while "1..5" stops before the dots.
        if (C.isDigit() || (C == '$' && i + 1 < Length && Text[i + 1].isLetterOrNumber())) {
            qsizetype j = i + 1;
            while (j < Length && (Text[j].isLetterOrNumber() ||
                                  (Text[j] == '.' && j + 1 < Length && Text[j + 1].isDigit())))
                ++j;
            setFormat(static_cast<int>(i), static_cast<int>(j - i), FNumber);
            i = j;
            continue;
        }
        if (C.isLetter() || C == '_') {
            qsizetype j = i + 1;
            while (j < Length && (Text[j].isLetterOrNumber() || Text[j] == '_'))
                ++j;
            // Words not in the keyword set keep the document's default format.
            if (FKeywords.contains(Text.mid(i, j - i).toLower()))
                setFormat(static_cast<int>(i), static_cast<int>(j - i), FKeyword);
            i = j;
            continue;
        }
        // Any other character, such as an operator or a space, is left uncoloured.
        ++i;
    }
}
