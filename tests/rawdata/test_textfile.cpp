/*
 * Checks a buffered text file reader and writer against a plain reference splitter. SplitLines
 * gives each line's start offset and text. CheckReading first reads a file in sequence with
 * ReadLine, then reads each line again with Seek plus ReadLn and with ReadLineAt, and every result
 * must match the reference. The tests feed it fixed cases under every pairing of buffer and block
 * size, random contents, lines past the long-line size, offsets past 4 GB and a file cut short
 * while open. Other tests cover CR LF output, the text and codes of errors, the digest kept while
 * reading, and the line-length limit.
 */
#include "foundation/unitContentDigest.h"
#include "rawdata/unitTextFileAccess.h"
#include "test_textfile_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// One line as a reader must return it: Pos is the byte offset of its first byte and Text holds the
// bytes before its break.
struct TExpectedLine {
    std::int64_t Pos;
    std::string Text;
};

// Lines as a reader must give them: a line ends at CR LF, LF or CR.
std::vector<TExpectedLine> SplitLines(const std::string& Bytes) {
    std::vector<TExpectedLine> Lines;
    std::size_t I = 0;
    while (I < Bytes.size()) {
        std::size_t Start = I;
        while (I < Bytes.size() && Bytes[I] != '\r' && Bytes[I] != '\n')
            ++I;
        Lines.push_back({static_cast<std::int64_t>(Start), Bytes.substr(Start, I - Start)});
        // A CR directly followed by LF is one two-byte break, and any other CR or LF is a one-byte
        // break. For "a\r\r\nb" this gives "a" at 0, "" at 2 and "b" at 4.
        if (I < Bytes.size())
            I += (Bytes[I] == '\r' && I + 1 < Bytes.size() && Bytes[I + 1] == '\n') ? 2 : 1;
    }
    return Lines;
}

// Reads File sequentially, then by Seek and by positioned reads, and compares everything with SplitLines.
void CheckReading(const std::string& FileName, const std::string& Bytes, std::size_t BufferSize,
                  std::size_t BlockSize) {
    // Every failure inside names its buffer and block size, so the failing pairing can be told
    // from the others.
    SCOPED_TRACE("buffer " + std::to_string(BufferSize) + ", block " + std::to_string(BlockSize));
    std::vector<TExpectedLine> Expected = SplitLines(Bytes);
    TTextFile Reader(BufferSize, BlockSize);
    Reader.SetFileName(FileName);
    // Reset opens the named file for reading, and the reading position must start at 0.
    Reader.Reset();
    ASSERT_EQ(Reader.FilePos(), 0);
    // Before each ReadLine, FilePos must equal the line's start, so after a line the position must
    // be past its whole break, including both bytes of a CR LF.
    for (const TExpectedLine& Line : Expected) {
        ASSERT_FALSE(Reader.Eof());
        ASSERT_EQ(Reader.FilePos(), Line.Pos);
        std::string_view Got;
        ASSERT_TRUE(Reader.ReadLine(Got));
        ASSERT_EQ(Got, Line.Text);
    }
    // After the last line, the position equals the file size even when the file ends without a
    // break, and one more ReadLine returns false.
    EXPECT_TRUE(Reader.Eof());
    EXPECT_EQ(Reader.FilePos(), static_cast<std::int64_t>(Bytes.size()));
    std::string_view Tail;
    EXPECT_FALSE(Reader.ReadLine(Tail));

    // Lines are visited from last to first, so every Seek after the first goes to an offset before
    // the current position. ReadLineAt at the same offset must give the same text as Seek plus
    // ReadLn.
    for (auto Line = Expected.rbegin(); Line != Expected.rend(); ++Line) {
        Reader.Seek(Line->Pos);
        std::string Got;
        Reader.ReadLn(Got);
        ASSERT_EQ(Got, Line->Text) << "Seek to " << Line->Pos;
        std::string_view At;
        ASSERT_TRUE(Reader.ReadLineAt(Line->Pos, At));
        ASSERT_EQ(At, Line->Text) << "ReadLineAt " << Line->Pos;
    }
    std::string_view Beyond;
    // There is no line at the file size, even when the file ends with a break.
    EXPECT_FALSE(Reader.ReadLineAt(static_cast<std::int64_t>(Bytes.size()), Beyond));
}

// Sizes of 1 to 3 bytes are smaller than a CR LF pair or most lines, and each buffer size is tried
// with each block size.
const std::size_t BufferSizes[] = {1, 2, 3, 5, 16, TTextFile::DefaultBufferSize};
const std::size_t BlockSizes[] = {1, 2, 3, 7, 4096};

} // namespace

TEST(TextFile, LineBreaksAndPositionsForEveryBufferSize) {
    // Each case pairs a trace name with the file's bytes. The bytes-kept case is built with an
    // explicit length of 5 so that its zero byte does not end the literal.
    const std::pair<const char*, std::string> Cases[] = {
        {"empty file", ""},
        {"no final break", "abc"},
        {"CR LF", "first\r\nsecond\r\n"},
        {"LF", "first\nsecond\n"},
        {"lone CR", "first\rsecond\r"},
        {"CR CR LF", "a\r\r\nb"},
        {"LF CR is two breaks", "a\n\rb"},
        {"empty lines", "\r\n\r\n\n\r"},
        {"mixed", "a\r\n\nb\rc\r\nlast"},
        {"bytes kept", std::string("\xE9t\xE9\0\xFF", 5) + "\r\n\x1A\r\n"},
    };
    TTestFolder Folder;
    for (const auto& [Name, Bytes] : Cases) {
        SCOPED_TRACE(Name);
        // Every case overwrites the same file, because Write opens it with truncation.
        std::string FileName = Folder.Write("case.txt", Bytes);
        for (std::size_t Buffer : BufferSizes)
            for (std::size_t Block : BlockSizes)
                CheckReading(FileName, Bytes, Buffer, Block);
    }
}

TEST(TextFile, RandomContentsReadLikeTheReference) {
    TTestFolder Folder;
    // The fixed seed makes every run generate the same 150 files, so a failure repeats.
    std::mt19937 Random(20240515);
    // Two of the five symbols are breaks, so runs such as CR LF, LF CR and CR CR occur often.
    const char Alphabet[] = {'a', 'b', '\r', '\n', '\xE9'};
    for (int Round = 0; Round < 150; ++Round) {
        std::string Bytes(Random() % 80, ' ');
        for (char& C : Bytes)
            C = Alphabet[Random() % sizeof Alphabet];
        SCOPED_TRACE("round " + std::to_string(Round));
        std::string FileName = Folder.Write("random.txt", Bytes);
        // Contents are 0 to 79 bytes long, and buffer and block sizes are each 1 to 9.
        CheckReading(FileName, Bytes, 1 + Random() % 9, 1 + Random() % 9);
    }
}

TEST(TextFile, LinesLongerThan32767BytesAreReturnedWhole) {
    TTestFolder Folder;
    std::string Long(100000, 'x');
    // One byte in the middle differs, so a chunk of the long line copied out of place would fail
    // the comparison.
    Long[40000] = '\xE9';
    std::string FileName = Folder.Write("long.txt", Long + "\r\nend");
    TTextFile Reader(4096, 4096);
    Reader.SetFileName(FileName);
    Reader.Reset();
    std::string Line;
    Reader.ReadLn(Line);
    EXPECT_EQ(Line, Long);
    // 100000 line bytes plus 2 for the CR LF.
    EXPECT_EQ(Reader.FilePos(), 100002);
    Reader.ReadLn(Line);
    EXPECT_EQ(Line, "end");

    std::string_view At;
    ASSERT_TRUE(Reader.ReadLineAt(0, At));
    EXPECT_EQ(At, Long);
    char Bytes[6];
    // The file is 100005 bytes long, so 6 bytes from 99998 take "xx", the CR LF and "en", while a
    // read from 100003 gets only the 2 bytes "nd".
    ASSERT_EQ(Reader.ReadAt(99998, Bytes, 6), 6u);
    EXPECT_EQ(std::string(Bytes, 6), "xx\r\nen");
    EXPECT_EQ(Reader.ReadAt(100003, Bytes, 6), 2u);
}

TEST(TextFile, PositionsBeyondFourGigabytes) {
    TTestFolder Folder;
    std::string FileName = Folder.File("sparse.txt");
    // Pos is 5 × 2^30 + 3 = 5368709123, larger than a 32-bit offset can hold. Writing there with
    // pwrite leaves a hole before the tail.
    const std::int64_t Pos = (std::int64_t(5) << 30) + 3;
    const std::string Tail = "hello\r\nworld";
    int Handle = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(Handle, 0);
    bool Written = ::pwrite(Handle, Tail.data(), Tail.size(), Pos) == static_cast<ssize_t>(Tail.size());
    ::close(Handle);
    // A file system that refuses the write makes the test skip rather than fail.
    if (!Written)
        GTEST_SKIP() << "the temporary folder holds no sparse 5 GB file";

    TTextFile Reader;
    Reader.SetFileName(FileName);
    Reader.Reset();
    Reader.Seek(Pos);
    EXPECT_EQ(Reader.FilePos(), Pos);
    std::string Line;
    Reader.ReadLn(Line);
    EXPECT_EQ(Line, "hello");
    // The 5 bytes of "hello" plus 2 for its CR LF.
    EXPECT_EQ(Reader.FilePos(), Pos + 7);
    Reader.ReadLn(Line);
    EXPECT_EQ(Line, "world");
    EXPECT_TRUE(Reader.Eof());
    std::string_view At;
    ASSERT_TRUE(Reader.ReadLineAt(Pos + 7, At));
    EXPECT_EQ(At, "world");
    // Tail is 12 bytes, so the size is Pos + 12.
    EXPECT_EQ(Reader.FileSize(), Pos + static_cast<std::int64_t>(Tail.size()));
}

TEST(TextFile, PositionedReadsLeaveTheReadingPositionAlone) {
    TTestFolder Folder;
    std::string FileName = Folder.Write("lines.txt", "one\r\ntwo\r\nthree\r\n");
    TTextFile Reader;
    Reader.SetFileName(FileName);
    Reader.Reset();
    std::string_view First;
    ASSERT_TRUE(Reader.ReadLine(First));
    std::string_view Other;
    // "three" starts at 10, after two lines of 5 bytes each. The positioned read must neither
    // spoil the view First nor move the reading position off 5.
    ASSERT_TRUE(Reader.ReadLineAt(10, Other));
    EXPECT_EQ(Other, "three");
    EXPECT_EQ(First, "one");
    EXPECT_EQ(Reader.FilePos(), 5);
    std::string Next;
    Reader.ReadLn(Next);
    EXPECT_EQ(Next, "two");
}

TEST(TextFile, AFileThatShrinksWhileOpenOnlyReadsShort) {
    TTestFolder Folder;
    std::string Bytes;
    for (int I = 0; I < 5000; ++I)
        Bytes += "line " + std::to_string(I) + "\r\n";
    std::string FileName = Folder.Write("shrinks.txt", Bytes);
    TTextFile Reader(4096, 4096);
    Reader.SetFileName(FileName);
    Reader.Reset();
    std::string Line;
    Reader.ReadLn(Line);
    std::string_view Cached;
    // The start of the file is read once more by offset before the file shrinks.
    ASSERT_TRUE(Reader.ReadLineAt(0, Cached));

    // The file is cut to 20 bytes while the reader holds it open.
    ASSERT_EQ(::truncate(FileName.c_str(), 20), 0);
    int Lines = 0;
    std::string_view View;
    while (Reader.ReadLine(View))
        ++Lines;
    // Reading after the cut must stop without throwing. The count is only required to be below
    // 5000.
    EXPECT_LT(Lines, 5000);
    EXPECT_TRUE(Reader.Eof());
    // Offset 30000 lies past the new end, so positioned reads return nothing, and a Seek there
    // followed by ReadLn yields an empty line at Eof.
    EXPECT_FALSE(Reader.ReadLineAt(30000, View));
    char Buffer[16];
    EXPECT_EQ(Reader.ReadAt(30000, Buffer, sizeof Buffer), 0u);
    Reader.Seek(30000);
    Reader.ReadLn(Line);
    EXPECT_EQ(Line, "");
    EXPECT_TRUE(Reader.Eof());
}

TEST(TextFile, WritesLinesEndedByCarriageReturnAndLineFeed) {
    TTestFolder Folder;
    std::string FileName = Folder.Write("out.txt", "an older and longer content\r\n");
    TTextFile Writer(3);
    Writer.SetFileName(FileName);
    Writer.SetAccessMode(1);
    // Access mode 1 is set before Rewrite. The file's older, longer content must be gone
    // afterwards, so only the new bytes are compared.
    Writer.Rewrite();
    Writer.WriteLn("first");
    Writer.WriteLn("");
    Writer.WriteLn("\xE9t\xE9");
    // 7 bytes for "first", 2 for the empty line and 5 for the last line.
    EXPECT_EQ(Writer.FilePos(), 14);
    Writer.Close();
    EXPECT_EQ(Folder.Read("out.txt"), "first\r\n\r\n\xE9t\xE9\r\n");
}

TEST(TextFile, ErrorsNameTheirCause) {
    TTestFolder Folder;
    TTextFile Reader;
    Reader.SetFileName(Folder.File("missing.txt"));
    try {
        // A missing file makes Reset throw with the system code ENOENT, and the reader stays
        // closed.
        Reader.Reset();
        FAIL() << "no error for a missing file";
    } catch (const ETextFileIOError& Error) {
        EXPECT_STREQ(Error.what(), "I/O error 2");
        EXPECT_EQ(Error.ErrorCode(), ENOENT);
        EXPECT_STREQ(Error.ClassName(), "EInOutError");
    }
    EXPECT_FALSE(Reader.IsOpen());

    Reader.SetFileName(Folder.File(""));
    // Folder.File("") names the folder itself, which Reset must also refuse. EXPECT_THROW accepts
    // EInOutError or any class derived from it.
    EXPECT_THROW(Reader.Reset(), EInOutError);

    std::string FileName = Folder.Write("data.txt", "x\r\n");
    Reader.SetFileName(FileName);
    Reader.Reset();
    try {
        // Changing the access mode while a file is open throws and leaves the mode at 0.
        Reader.SetAccessMode(2);
        FAIL() << "access mode changed while open";
    } catch (const Exception& Error) {
        EXPECT_STREQ(Error.what(), "Access mode cannot be changed whilst a file open");
    }
    EXPECT_EQ(Reader.AccessMode(), 0);
    try {
        // A negative position is refused with EINVAL.
        Reader.Seek(-1);
        FAIL() << "negative position accepted";
    } catch (const ETextFileIOError& Error) {
        EXPECT_STREQ(Error.what(), "TextLoc: Invalid argument");
        EXPECT_EQ(Error.ErrorCode(), EINVAL);
    }
    try {
        Reader.WriteLn("x");
        FAIL() << "written to a reader";
    } catch (const EInOutError& Error) {
        EXPECT_STREQ(Error.what(), "File not open for output");
    }
    Reader.Close();
    std::string Line;
    try {
        Reader.ReadLn(Line);
        FAIL() << "read from a closed file";
    } catch (const EInOutError& Error) {
        EXPECT_STREQ(Error.what(), "File not open");
    }
}

TEST(TextFile, TheDigestTakenWhileReadingIsTheDigestOfTheWholeFile) {
    std::mt19937 Random(7);
    std::string Bytes;
    for (int I = 0; I < 20000; ++I)
        Bytes += static_cast<char>(Random() % 7 == 0 ? '\n' : 'a' + Random() % 26);
    TTestFolder Folder;
    const std::string Name = Folder.Write("digest.txt", Bytes);
    const TContentDigest Whole = DigestOfFile(Name);
    EXPECT_EQ(Whole.Length(), static_cast<std::int64_t>(Bytes.size()));
    // Feeding the bytes in pieces of 1, 7 or 4096 must give the same value as the whole file.
    for (const std::size_t Piece : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
        TContentDigest InPieces;
        for (std::size_t At = 0; At < Bytes.size(); At += Piece)
            InPieces.Update(Bytes.data() + At, std::min(Piece, Bytes.size() - At));
        EXPECT_EQ(InPieces.Value(), Whole.Value()) << "pieces of " << Piece;
    }
    // Read through, read in part, and read after a jump elsewhere: the digest covers every byte once.
    for (const int Lines : {-1, 10, 0}) {
        TTextFile Reader(64, 64);
        Reader.SetFileName(Name);
        Reader.KeepDigest();
        Reader.Reset();
        std::string_view Line;
        // Lines -1 reads to the end, 10 reads ten lines, and 0 reads none and then jumps to 15000.
        // FinishDigest must equal the whole-file digest in every case.
        for (int I = 0; Lines < 0 || I < Lines; ++I)
            if (!Reader.ReadLine(Line))
                break;
        if (Lines == 0) {
            Reader.Seek(15000);
            Reader.ReadLine(Line);
        }
        EXPECT_EQ(Reader.FinishDigest().Value(), Whole.Value()) << Lines;
    }
    std::string Changed = Bytes;
    // Flipping one bit, or appending a zero byte, must change the value.
    Changed[12345] ^= 1;
    EXPECT_NE(DigestOfFile(Folder.Write("changed.txt", Changed)).Value(), Whole.Value());
    EXPECT_NE(DigestOfFile(Folder.Write("longer.txt", Bytes + '\0')).Value(), Whole.Value());
    // Words are mixed in four lanes: swapping two words, or two whole stripes, still changes the digest.
    for (const std::size_t Width : {std::size_t(8), std::size_t(32)}) {
        std::string Swapped = Bytes;
        // Swaps the first Width bytes with the next Width bytes. The assert guards against the two
        // ranges having been equal.
        std::swap_ranges(Swapped.begin(), Swapped.begin() + static_cast<std::ptrdiff_t>(Width),
                         Swapped.begin() + static_cast<std::ptrdiff_t>(Width));
        ASSERT_NE(Swapped, Bytes);
        TContentDigest Digest;
        Digest.Update(Swapped.data(), Swapped.size());
        EXPECT_NE(Digest.Value(), Whole.Value()) << Width;
    }
}

TEST(TextFile, LinesBeyondTheLongLineSizeAreCopiedWholeWithEveryKindOfBreakAndDigested) {
    // Letters depend on both index and size, so lines of different lengths differ in content as
    // well as size.
    const auto LongLine = [](std::size_t Size) {
        std::string Line(Size, ' ');
        for (std::size_t I = 0; I < Size; ++I)
            Line[I] = static_cast<char>('a' + (I * 7 + Size) % 26);
        return Line;
    };
    const std::size_t Long = TTextFile::LongLineSize;
    // Lines just over, exactly at, and far over LongLineSize. Their breaks are CR LF, LF, CR, LF
    // LF and CR CR LF, the last two adding empty lines.
    const std::string Bytes = LongLine(Long + 3) + "\r\nshort\n" + LongLine(Long * 2 + 12345) + "\r" +
                              LongLine(Long) + "\n\n" + LongLine(Long + (1 << 20)) + "\r\r\n" +
                              LongLine(Long + 7);
    TTestFolder Folder;
    const std::string Name = Folder.Write("long.txt", Bytes);
    TTextFile Reader;
    Reader.SetFileName(Name);
    Reader.KeepDigest();
    Reader.Reset();
    std::string Line;
    for (const TExpectedLine& Expected : SplitLines(Bytes)) {
        ASSERT_EQ(Reader.FilePos(), Expected.Pos);
        ASSERT_TRUE(Reader.ReadLineInto(Line));
        // Sizes are compared first, so a mismatch reports two lengths instead of printing
        // megabytes of text.
        ASSERT_EQ(Line.size(), Expected.Text.size()) << Expected.Pos;
        ASSERT_TRUE(Line == Expected.Text) << Expected.Pos;
    }
    // At the end, ReadLineInto returns false and leaves Line empty.
    EXPECT_FALSE(Reader.ReadLineInto(Line));
    EXPECT_TRUE(Line.empty());
    EXPECT_EQ(Reader.FinishDigest().Value(), DigestOfFile(Name).Value());
}

// A line longer than the reader's limit is refused before its bytes are copied, whether it goes through the
// buffer or straight into the caller's string, and the reading position stays at its start.
TEST(TextFile, ALineLongerThanTheLimitIsRefusedAndTheReadingPositionStaysAtItsStart) {
    const std::size_t Long = TTextFile::LongLineSize;
    const struct {
        std::size_t Limit;
        std::vector<std::size_t> Lengths; // of the lines, joined by Break, the last one ended by the file
        std::string Break;
    } Cases[] = {
        {10, {10, 0, 11, 3}, "\r\n"},
        {10, {10, 11}, "\r"},
        {Long + 10, {Long + 10, Long + 11, 3}, "\n"},
        {Long + 10, {3, Long + (1 << 20)}, "\r\n"},
    };
    TTestFolder Folder;
    for (const auto& Case : Cases) {
        std::string Bytes;
        for (std::size_t Length : Case.Lengths) {
            if (!Bytes.empty())
                Bytes += Case.Break;
            Bytes.append(Length, static_cast<char>('a' + Length % 26));
        }
        const std::string Name = Folder.Write("limit.txt", Bytes);
        for (const bool Into : {true, false}) {
            SCOPED_TRACE("limit " + std::to_string(Case.Limit) + (Into ? ", into a string" : ", as a view"));
            TTextFile Reader;
            Reader.SetFileName(Name);
            Reader.SetMaxLineLength(Case.Limit);
            Reader.Reset();
            bool Refused = false;
            // Pos is the start of the next line. In the first case it reaches 10 + 2 + 0 + 2 = 14
            // before the 11-byte line.
            std::int64_t Pos = 0;
            for (std::size_t Length : Case.Lengths) {
                std::string Line;
                std::string_view View;
                if (Length <= Case.Limit) {
                    ASSERT_TRUE(Into ? Reader.ReadLineInto(Line) : Reader.ReadLine(View));
                    EXPECT_EQ(Into ? Line.size() : View.size(), Length);
                    Pos += static_cast<std::int64_t>(Length + Case.Break.size());
                    continue;
                }
                try {
                    Into ? Reader.ReadLineInto(Line) : Reader.ReadLine(View);
                } catch (const ETextLineTooLong& Error) {
                    Refused = true;
                    EXPECT_EQ(Error.LinePos(), Pos);
                    EXPECT_EQ(std::string(Error.what()), "The line at byte " + std::to_string(Pos) +
                                                             " of \"" + Name + "\" is longer than " +
                                                             std::to_string(Case.Limit) + " bytes");
                }
                // Whether it was refused or not, the position must stay at the start of the first
                // over-limit line. Reading stops there, and Refused must have been set.
                EXPECT_EQ(Reader.FilePos(), Pos);
                break;
            }
            EXPECT_TRUE(Refused);
        }
    }
}
