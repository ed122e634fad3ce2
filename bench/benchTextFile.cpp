// Text file reading speed: sequential line passes and random line fetches on a generated data file, beside
// `wc -l` and a memory-mapped line count on the same file. Usage: bench_textfile [megabytes, default 200].
#include "BenchTiming.h"
#include "rawdata/unitTextFileAccess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// The byte offset where a line starts and its length without the CR LF.
struct TLineInfo {
    std::int64_t Pos;
    std::uint32_t Size;
};

// Writes fixed-width records of 80 to 480 characters ended by CR LF; returns every line's position and size.
std::vector<TLineInfo> GenerateFile(const std::string& FileName, std::int64_t Bytes) {
    // A fixed seed makes the same file on every run.
    std::mt19937_64 Random(1920);
    // sizeof minus 1 leaves out the closing NUL; eight of the 44 characters are spaces.
    const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789        ";
    // Each line is a slice of this 1 MiB pool, so making a line costs no random draw per
    // character.
    std::string Pool(1 << 20, ' ');
    for (char& C : Pool)
        C = Alphabet[Random() % (sizeof Alphabet - 1)];
    std::vector<TLineInfo> Lines;
    std::string Block;
    std::FILE* Out = std::fopen(FileName.c_str(), "wb");
    if (!Out) {
        std::perror("fopen");
        std::exit(1);
    }
    std::int64_t Written = 0;
    while (Written < Bytes) {
        // % 401 gives 0 to 400, so lines are 80 to 480 characters.
        auto Size = static_cast<std::uint32_t>(80 + Random() % 401);
        // From stays below Pool.size() - Size, so the slice always fits in the pool.
        std::size_t From = Random() % (Pool.size() - Size);
        Lines.push_back({Written, Size});
        Block.append(Pool, From, Size).append("\r\n");
        // Written counts the CR LF too, so it is the offset of the next line; the loop ends once
        // Written reaches Bytes, so the file can be up to one line longer than asked.
        Written += Size + 2;
        // Lines gather in Block and are written once it passes 1 MiB.
        if (Block.size() > (1 << 20)) {
            std::fwrite(Block.data(), 1, Block.size(), Out);
            Block.clear();
        }
    }
    // Writes what is left after the last full block.
    std::fwrite(Block.data(), 1, Block.size(), Out);
    std::fclose(Out);
    return Lines;
}

// Counts '\n' bytes over a read-only mapping of the whole file; the time includes opening, mapping
// and unmapping. Every generated line ends in LF, so the count equals the number of lines.
double TimeMappedLineCount(const std::string& FileName, std::int64_t& Count) {
    TClock::time_point Start = TClock::now();
    int Handle = ::open(FileName.c_str(), O_RDONLY);
    struct stat Info;
    ::fstat(Handle, &Info);
    auto* Data = static_cast<const char*>(::mmap(nullptr, Info.st_size, PROT_READ, MAP_PRIVATE, Handle, 0));
    Count = 0;
    const char* P = Data;
    const char* End = Data + Info.st_size;
    // Each hit moves P one byte past the found LF, so the next search starts on the following
    // line.
    while ((P = static_cast<const char*>(std::memchr(P, '\n', End - P))) != nullptr) {
        ++Count;
        ++P;
    }
    ::munmap(const_cast<char*>(Data), Info.st_size);
    ::close(Handle);
    return SecondsSince(Start);
}

// Prints throughput in MB/s and millions of lines per second; a WcSeconds of 0 leaves out the
// comparison with wc -l.
void Report(const char* What, double Seconds, double Bytes, double Lines, double WcSeconds) {
    std::printf("%-44s %8.3f s %9.1f MB/s %8.2f M lines/s", What, Seconds, Bytes / Seconds / 1e6,
                Lines / Seconds / 1e6);
    if (WcSeconds > 0)
        std::printf("   %5.2f x wc -l", Seconds / WcSeconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    // Megabytes are decimal: 200 means 200000000 bytes.
    std::int64_t Megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    std::string Pattern = (std::filesystem::temp_directory_path() / "valdrix-bench-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer.
    if (!::mkdtemp(Pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::filesystem::path Folder = Pattern;
    std::string FileName = (Folder / "data.txt").string();

    std::vector<TLineInfo> Lines = GenerateFile(FileName, Megabytes * 1000000);
    const double FileBytes = static_cast<double>(std::filesystem::file_size(FileName));
    const double LineCount = static_cast<double>(Lines.size());
    std::printf("file: %.0f MB, %zu lines (80-480 characters, CR LF), page cache warm\n\n", FileBytes / 1e6,
                Lines.size());

    // The first wc -l run only warms the page cache; the best of the next three is kept, and zero
    // or less counts as not started.
    TimeWcL(FileName);
    double Wc = TimeWcL(FileName);
    for (int I = 0; I < 2; ++I)
        Wc = std::min(Wc, TimeWcL(FileName));
    if (Wc > 0)
        Report("wc -l (best of 3)", Wc, FileBytes, LineCount, 0);
    else
        std::printf("wc -l could not be started\n");

    std::int64_t Mapped = 0;
    double MapSeconds = TimeMappedLineCount(FileName, Mapped);
    Report("mmap + memchr line count", MapSeconds, FileBytes, static_cast<double>(Mapped), Wc);

    {
        TTextFile Reader;
        Reader.SetFileName(FileName);
        TClock::time_point Start = TClock::now();
        Reader.Reset();
        std::string_view Line;
        // FilePos is summed and then checked, so its result is used and every call stays in the
        // timing.
        std::int64_t Count = 0, Bytes = 0, Positions = 0;
        for (;;) {
            Positions += Reader.FilePos();
            // ReadLine gives a view of the line and returns false at the end of the file.
            if (!Reader.ReadLine(Line))
                break;
            ++Count;
            Bytes += static_cast<std::int64_t>(Line.size());
        }
        double Seconds = SecondsSince(Start);
        Report("TTextFile FilePos + ReadLine (views)", Seconds, FileBytes, LineCount, Wc);
        if (Count != static_cast<std::int64_t>(Lines.size()) || Positions == 0 || Bytes == 0)
            std::printf("  line count differs: %lld\n", static_cast<long long>(Count));
    }
    {
        TTextFile Reader;
        Reader.SetFileName(FileName);
        TClock::time_point Start = TClock::now();
        Reader.Reset();
        std::string Line;
        std::int64_t Count = 0;
        // Counts the lines ReadLn returns and reports that count in place of the generated one.
        while (!Reader.Eof()) {
            Reader.ReadLn(Line);
            ++Count;
        }
        Report("TTextFile Eof + ReadLn (copies)", SecondsSince(Start), FileBytes, static_cast<double>(Count),
               Wc);
    }
    {
        TTextFile Reader;
        Reader.SetFileName(FileName);
        Reader.Reset();
        // 512 bytes hold the longest line of 480.
        std::vector<char> Record(512);
        TClock::time_point Start = TClock::now();
        std::int64_t Bytes = 0;
        for (const TLineInfo& Line : Lines)
            Bytes += static_cast<std::int64_t>(Reader.ReadAt(Line.Pos, Record.data(), Line.Size));
        // Bytes counts only what ReadAt returned, without the CR LF, so MB/s here is line bytes
        // only.
        Report("ReadAt(FilePos, LineSize), file order", SecondsSince(Start), static_cast<double>(Bytes),
               LineCount, 0);
    }

    std::mt19937 Random(42);
    // At most 200000 fetches, fewer if the file is small.
    const std::size_t Fetches = std::min<std::size_t>(200000, Lines.size());
    std::vector<TLineInfo> Sample(Fetches);
    for (TLineInfo& Entry : Sample)
        Entry = Lines[Random() % Lines.size()];
    double SampleBytes = 0;
    for (const TLineInfo& Entry : Sample)
        SampleBytes += Entry.Size;
    std::printf("\nrandom fetches: %zu lines at random positions\n", Fetches);
    {
        TTextFile Reader;
        Reader.SetFileName(FileName);
        Reader.Reset();
        std::string Line;
        TClock::time_point Start = TClock::now();
        for (const TLineInfo& Entry : Sample) {
            // Each fetch seeks to the line's start, then reads up to its end.
            Reader.Seek(Entry.Pos);
            Reader.ReadLn(Line);
        }
        Report("Seek + ReadLn", SecondsSince(Start), SampleBytes, static_cast<double>(Fetches), 0);
    }
    {
        TTextFile Reader;
        Reader.SetFileName(FileName);
        Reader.Reset();
        std::string_view Line;
        TClock::time_point Start = TClock::now();
        for (const TLineInfo& Entry : Sample)
            Reader.ReadLineAt(Entry.Pos, Line);
        Report("ReadLineAt (block cache)", SecondsSince(Start), SampleBytes, static_cast<double>(Fetches), 0);
    }
    {
        TTextFile Reader;
        Reader.SetFileName(FileName);
        Reader.Reset();
        // The same reader and buffer as the file-order ReadAt pass, now in random order.
        std::vector<char> Record(512);
        TClock::time_point Start = TClock::now();
        for (const TLineInfo& Entry : Sample)
            Reader.ReadAt(Entry.Pos, Record.data(), Entry.Size);
        Report("ReadAt(FilePos, LineSize) (block cache)", SecondsSince(Start), SampleBytes,
               static_cast<double>(Fetches), 0);
    }

    // The error_code overload keeps a failed cleanup from throwing at exit.
    std::error_code Error;
    std::filesystem::remove_all(Folder, Error);
    return 0;
}
