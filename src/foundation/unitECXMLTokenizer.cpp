/*
 * Splits an XML stream into tokens by scanning a buffer that grows in fills: the constructor reads
 * the first token, and each ReadToken skips blanks, decides the kind from what starts at the
 * current position and moves past it. When a token runs past the buffer end, More drops everything
 * before the current token, shifts all buffer indexes back by the same amount and appends another
 * fill. FBufferOffset keeps the stream position of buffer index 0, so TokenPosition stays a stream
 * position. The destructor seeks the stream back to the current token's start.
 */
#include "foundation/unitECXMLTokenizer.h"

#include "common/unitTextUtils.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(char C) {
    const auto Code = static_cast<unsigned char>(C);
    return Code >= 1 && Code <= 32;
}

bool StartsWithNoCase(const std::string& Text, std::size_t At, const char* Prefix) {
    return StartsText(std::string_view(Text).substr(At), Prefix);
}

// Measures the bytes left by seeking to the end and back; a stream that reports no position gets
// one standard fill, and the result is never zero, so a fill always asks for at least one byte.
std::size_t RemainingStreamSize(std::istream& Stream) {
    const auto Start = Stream.tellg();
    if (Start < 0)
        return TXMLTokenizer::DefaultBufferSize;
    Stream.seekg(0, std::ios::end);
    const auto End = Stream.tellg();
    Stream.seekg(Start);
    if (End < Start)
        return TXMLTokenizer::DefaultBufferSize;
    return std::max<std::size_t>(1, static_cast<std::size_t>(End - Start));
}

} // namespace

// The extra byte makes the first fill of a small stream come back short, which sets FEndOfStream
// at once: a 500-byte document asks for 501 bytes and gets 500.
TXMLTokenizer::TXMLTokenizer(std::istream& Stream, std::size_t FillSize)
    : FStream(Stream),
      // A small document is read in one fill of its own size instead of a full buffer.
      FFillSize(std::max<std::size_t>(1, std::min(FillSize, RemainingStreamSize(Stream) + 1))) {
    const auto Start = FStream.tellg();
    FBufferOffset = Start < 0 ? 0 : static_cast<std::int64_t>(Start);
    ReadToken();
}

// The first clear lets a stream left at end of input be repositioned; the second resets a failure
// of the seek itself.
TXMLTokenizer::~TXMLTokenizer() {
    FStream.clear();
    FStream.seekg(TokenPosition());
    FStream.clear();
}

// Returns whether bytes were added. A short read marks the end, so later calls return false
// without touching the stream.
bool TXMLTokenizer::More() {
    if (FEndOfStream)
        return false;
    if (FTokenStart > 0) {
        FBuffer.erase(0, FTokenStart);
        FBufferOffset += static_cast<std::int64_t>(FTokenStart);
        FPos -= FTokenStart;
        FTokenEnd = FTokenEnd >= FTokenStart ? FTokenEnd - FTokenStart : 0;
        FTokenStart = 0;
    }
    const std::size_t OldSize = FBuffer.size();
    FBuffer.resize(OldSize + FFillSize);
    FStream.read(FBuffer.data() + OldSize, static_cast<std::streamsize>(FFillSize));
    const auto Got = static_cast<std::size_t>(std::max<std::streamsize>(0, FStream.gcount()));
    FBuffer.resize(OldSize + Got);
    if (Got < FFillSize)
        FEndOfStream = true;
    return Got > 0;
}

bool TXMLTokenizer::EnsureAvailable(std::size_t Count) {
    while (FBuffer.size() - FPos < Count)
        if (!More())
            return false;
    return true;
}

void TXMLTokenizer::SkipWhitespace() {
    for (;;) {
        if (FPos == FBuffer.size() && !More())
            return;
        const char C = FBuffer[FPos];
        if (!IsBlank(C))
            return;
        if (C == '\n')
            ++FLine;
        ++FPos;
    }
}

// On a miss the next search starts Length-1 bytes before the old end, so a terminator split across
// two fills is still found without rescanning: for "-->" with the buffer ending in "--", the
// search resumes at the first "-".
void TXMLTokenizer::ReadUntil(const char* Terminator, std::size_t SearchFrom, const char* What) {
    const std::size_t Length = std::strlen(Terminator);
    for (;;) {
        const std::size_t Found = FBuffer.find(Terminator, SearchFrom);
        if (Found != std::string::npos) {
            FTokenEnd = Found + Length;
            return;
        }
        const std::size_t Tail = FBuffer.size() >= Length ? FBuffer.size() - Length + 1 : 0;
        SearchFrom = std::max(SearchFrom, Tail);
        const std::size_t Before = FTokenStart;
        if (!More())
            throw EParserError(std::string("Unterminated ") + What + " at line " +
                               std::to_string(FTokenLine));
        // More may have dropped text before the token, so the search position moves back by the
        // same amount.
        SearchFrom -= Before - FTokenStart;
    }
}

void TXMLTokenizer::ReadBracketedDeclaration() {
    // "<!DOCTYPE x [ ... ]>": the ">" inside an internal subset does not end the declaration.
    int Depth = 0;
    std::size_t At = FTokenStart + 2;
    for (;;) {
        if (At == FBuffer.size()) {
            const std::size_t Before = FTokenStart;
            if (!More())
                throw EParserError("Unterminated declaration at line " + std::to_string(FTokenLine));
            At -= Before - FTokenStart;
            continue;
        }
        const char C = FBuffer[At++];
        if (C == '[')
            ++Depth;
        else if (C == ']' && Depth > 0)
            --Depth;
        else if (C == '>' && Depth == 0)
            break;
    }
    FTokenEnd = At;
}

void TXMLTokenizer::ReadToken() {
    // Before the first token, and after an empty end-of-input token, the previous end stays
    // unchanged (-1 at the start), so TokenAdjoinsPrevious compares with the last real token.
    if (FKind != xtkEndOfInput || FTokenEnd > FTokenStart)
        FPreviousTokenEnd = FBufferOffset + static_cast<std::int64_t>(FTokenEnd);
    FKind = xtkEndOfInput;
    // Setting the start before the blanks lets More drop the previous token while blanks are read.
    FTokenStart = FPos;
    SkipWhitespace();
    FTokenStart = FPos;
    FTokenEnd = FPos;
    FTokenLine = FLine;
    if (FPos == FBuffer.size())
        return;
    if (FBuffer[FPos] == '<') {
        // Nine bytes cover the longest prefix tested below; near the end of input fewer may be
        // there.
        EnsureAvailable(9);
        if (StartsWithNoCase(FBuffer, FTokenStart, "<!--")) {
            FKind = xtkComment;
            ReadUntil("-->", FTokenStart + 4, "comment");
        } else if (StartsWithNoCase(FBuffer, FTokenStart, "<![CDATA[")) {
            FKind = xtkCData;
            ReadUntil("]]>", FTokenStart + 9, "CDATA section");
        } else if (StartsWithNoCase(FBuffer, FTokenStart, "<!")) {
            FKind = xtkDeclaration;
            ReadBracketedDeclaration();
        } else {
            ReadUntil(">", FTokenStart + 1, "tag");
            if (StartsWithNoCase(FBuffer, FTokenStart, "<?"))
                FKind = xtkDeclaration;
            else if (FTokenEnd - FTokenStart >= 2 && FBuffer[FTokenEnd - 2] == '/')
                FKind = xtkEmptyElementTag;
            else if (StartsWithNoCase(FBuffer, FTokenStart, "</"))
                FKind = xtkEndTag;
            else
                FKind = xtkStartTag;
        }
    } else {
        // The token ends at its last non-blank byte; trailing blanks are skipped as leading blanks
        // of the next token. A text run open at the end of input is no error.
        FKind = xtkText;
        std::size_t At = FPos;
        std::size_t LastSolid = FPos;
        for (;;) {
            if (At == FBuffer.size()) {
                const std::size_t Before = FTokenStart;
                if (!More())
                    break;
                At -= Before - FTokenStart;
                LastSolid -= Before - FTokenStart;
                continue;
            }
            const char C = FBuffer[At];
            if (C == '<')
                break;
            ++At;
            if (!IsBlank(C))
                LastSolid = At;
        }
        FTokenEnd = LastSolid;
    }
    // SkipWhitespace counts only line breaks between tokens, so those inside the token are counted
    // here.
    for (std::size_t I = FTokenStart; I < FTokenEnd; ++I)
        if (FBuffer[I] == '\n')
            ++FLine;
    FPos = FTokenEnd;
}

std::string TXMLTokenizer::GetRawTokenText() const {
    return FBuffer.substr(FTokenStart, FTokenEnd - FTokenStart);
}

std::string TXMLTokenizer::GetTokenText() const {
    std::string Text = GetRawTokenText();
    if (FKind == xtkCData)
        return Text;
    // Example: the tag "<a\r\n  b='1'>" loses the CR LF pair and its two blanks become one, giving
    // "<a b='1'>".
    Text = ReplaceAll(ReplaceAll(Text, "\r\n", ""), "\n\r", "");
    if (FKind != xtkText && FKind != xtkComment)
        std::replace_if(
            Text.begin(), Text.end(), [](char C) { return C == '\r' || C == '\n'; }, ' ');
    std::string Result;
    Result.reserve(Text.size());
    for (const char C : Text)
        if (C != ' ' || Result.empty() || Result.back() != ' ')
            Result += C;
    return Result;
}

// With a fill equal to the remaining size the first read is not short, so the end is found by a
// later read that gets nothing.
TXMLLargeTokenizer::TXMLLargeTokenizer(std::istream& Stream)
    : TXMLTokenizer(Stream, RemainingStreamSize(Stream)) {}
