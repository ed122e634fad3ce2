// The XML tokenizers: split an XML stream into declarations, comments, CDATA sections, tags and text runs.
#pragma once

#include "common/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

//! XML text that cannot be read: a tag, comment or CDATA section left open at the end of the input.
VALDRIX_DECLARE_EXCEPTION(EParserError, Exception);

//! The kinds of token, in the order in which the tokenizer tells them apart.
enum TXMLTokenKind {
    xtkEndOfInput,  // no more tokens
    xtkDeclaration, // "<?...>" (the XML declaration, the stylesheet instruction) or "<!...>" other than below
    xtkComment,     // "<!-- ... -->"
    xtkCData,       // "<![CDATA[ ... ]]>"
    xtkEmptyElementTag, // "<name .../>"
    xtkEndTag,          // "</name>"
    xtkStartTag,        // "<name ...>"
    xtkText             // the characters up to the next "<", without surrounding blanks
};

//! Reads the tokens of a stream through a buffer filled in pieces; a token may span several fills.
class TXMLTokenizer {
public:
    //! The size of one fill of the standard tokenizer.
    static constexpr std::size_t DefaultBufferSize = 3276800;

    //! Starts reading Stream at its current position, FillSize bytes per fill, and reads the first token.
    explicit TXMLTokenizer(std::istream& Stream, std::size_t FillSize = DefaultBufferSize);
    //! Moves the stream back to the start of the last token read.
    virtual ~TXMLTokenizer();
    TXMLTokenizer(const TXMLTokenizer&) = delete;
    TXMLTokenizer& operator=(const TXMLTokenizer&) = delete;

    //! Reads the next token; raises EParserError for a tag, comment or CDATA section open at the end.
    void ReadToken();
    //! The kind of the current token.
    TXMLTokenKind TokenKind() const { return FKind; }
    //! The current token's text; except for CDATA, line-break pairs removed (in tags a lone CR or LF is a
    //! blank) and blank runs made one blank.
    std::string GetTokenText() const;
    //! The current token's text exactly as in the stream.
    std::string GetRawTokenText() const;
    //! The line (from 1) on which the current token starts.
    int LineNumber() const { return FTokenLine; }
    //! The stream position of the current token's first character.
    std::int64_t TokenPosition() const { return FBufferOffset + static_cast<std::int64_t>(FTokenStart); }
    //! The current token starts right where the previous one ended, with nothing between them.
    bool TokenAdjoinsPrevious() const { return TokenPosition() == FPreviousTokenEnd; }

private:
    bool More();
    bool EnsureAvailable(std::size_t Count);
    void SkipWhitespace();
    void ReadUntil(const char* Terminator, std::size_t SearchFrom, const char* What);
    void ReadBracketedDeclaration();

    std::istream& FStream;               // the source
    std::size_t FFillSize;               // bytes asked for per fill
    std::string FBuffer;                 // the bytes read and not yet discarded
    std::int64_t FBufferOffset = 0;      // stream position of FBuffer[0]
    std::size_t FPos = 0;                // the current position in FBuffer
    std::size_t FTokenStart = 0;         // start of the current token in FBuffer
    std::size_t FTokenEnd = 0;           // end of the current token in FBuffer
    std::int64_t FPreviousTokenEnd = -1; // stream position just after the previous token
    bool FEndOfStream = false;           // the stream has nothing more
    int FLine = 1;                       // the line of the current position
    int FTokenLine = 1;                  // the line of the current token's start
    TXMLTokenKind FKind = xtkEndOfInput; // the kind of the current token
};

//! The tokenizer that reads the whole rest of the stream in its first fill.
class TXMLLargeTokenizer : public TXMLTokenizer {
public:
    //! Starts reading Stream with one fill as large as the rest of the stream.
    explicit TXMLLargeTokenizer(std::istream& Stream);
};
