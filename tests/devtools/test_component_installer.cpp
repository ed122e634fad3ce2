// The compiler driver: the argument list without a shell, exit status and output, missing compilers,
// timeouts.
#include "devtools_test_support.h"

#include "devtools/unitComponentInstaller.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
// A fake compiler that records its arguments, prints, creates the file after "-o" when Create, and exits.
fs::path FakeCompiler(const fs::path& Folder, int Status, bool Create, const std::string& Extra = "") {
    // The script writes each argument on its own line to argv.txt, so the test can see exactly
    // what the installer passed. With Create it makes an empty file at the path that follows -o.
    const fs::path file = Folder / "fakecc";
    WriteFile(
        file,
        "#!/bin/sh\n"
        "printf '%s\\n' \"$@\" > \"" +
            (Folder / "argv.txt").string() +
            "\"\n"
            "echo 'fake: a message'\n" +
            Extra +
            (Create ? "while [ $# -gt 0 ]; do if [ \"$1\" = -o ]; then : > \"$2\"; fi; shift; done\n" : "") +
            "exit " + std::to_string(Status) + "\n");
    // Owner read, write and execute make the script runnable.
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

struct TCompileRun {
    bool Result;
    std::vector<std::string> Log;
};

TCompileRun Compile(TComponentInstaller& Installer, const fs::path& Folder, const std::string& Name) {
    TCompileRun run{false, {}};
    // Every log call is expected to end a line, and each message is kept in order.
    Installer.OnLog = [&run](const std::string& Text, bool NewLine) {
        EXPECT_TRUE(NewLine);
        run.Log.push_back(Text);
    };
    // The package is built from unit.cpp in Folder into Name with a .so extension.
    run.Result = Installer.CompilePackage(Folder / "unit.cpp", Folder / (Name + ".so"), Name);
    return run;
}
} // namespace

TEST(ComponentInstaller, PassesTheArgumentsAsTheyAreAndJudgesByStatusAndFile) {
    struct Case {
        int Status;
        bool Create;
        bool Expected;
    };
    // A run succeeds only when the compiler exits with 0 and the output file exists; status 1 with
    // a file and status 0 without one both fail.
    for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{0, false, false}}) {
        TTempFolder dir;
        WriteFile(dir / "unit.cpp", "");
        // The stale output must be gone after a failed compile, even when the fake compiler
        // created it, so no earlier package can be installed.
        WriteFile(dir / "A&B;C $(x)EditRules.so", "left over from an earlier compile");
        TComponentInstaller installer;
        installer.Compiler = FakeCompiler(dir.Path(), c.Status, c.Create).string();
        // The name holds shell characters, and they reach the compiler unchanged, which shows that
        // no shell parses the arguments.
        const TCompileRun run = Compile(installer, dir.Path(), "A&B;C $(x)EditRules");
        EXPECT_EQ(run.Result, c.Expected) << c.Status << c.Create;
        EXPECT_EQ(fs::exists(dir / "A&B;C $(x)EditRules.so"), c.Expected);
        EXPECT_TRUE(Contains(run.Log, "fake: a message"));
        EXPECT_TRUE(
            Contains(run.Log, c.Expected ? "##### Compilation succeeded." : "##### Compilation failed!"));
        const std::vector<std::string> argv = ReadLines(dir / "argv.txt");
        EXPECT_TRUE(Contains(argv, "-DVALDRIX_PACKAGE_NAME=A&B;C $(x)EditRules"));
        EXPECT_TRUE(Contains(argv, (dir / "A&B;C $(x)EditRules.so").string()));
        EXPECT_TRUE(Contains(argv, "-fvisibility=hidden"));
        EXPECT_TRUE(Contains(argv, "-Wl,--no-undefined"));
        // The built argument list also holds the compiler itself as its first entry, which the
        // script does not record.
        EXPECT_EQ(
            argv.size() + 1,
            installer.CompilerArguments(installer.Compiler, dir / "unit.cpp", dir / "x.so", "x").size());
    }
}

TEST(ComponentInstaller, AMissingCompilerOrOneThatHangsFailsWithoutAnException) {
    TTempFolder dir;
    WriteFile(dir / "unit.cpp", "");
    WriteFile(dir / "P.so", "left over from an earlier compile");
    TComponentInstaller missing;
    // A compiler that does not exist is reported in the log by its name and makes the compile fail
    // without throwing.
    missing.Compiler = (dir / "no-such-compiler").string();
    TCompileRun run = Compile(missing, dir.Path(), "P");
    EXPECT_FALSE(run.Result);
    EXPECT_TRUE(ContainsText(run.Log, "no-such-compiler\" not found"));
    EXPECT_FALSE(fs::exists(dir / "P.so")) << "no earlier package is left to install";

    TComponentInstaller hanging;
    // The script sleeps before creating the output, so with a one-second timeout the run is
    // stopped before any file appears.
    hanging.Compiler = FakeCompiler(dir.Path(), 0, true, "sleep 100\n").string();
    hanging.TimeoutSeconds = 1;
    run = Compile(hanging, dir.Path(), "P");
    EXPECT_FALSE(run.Result);
    EXPECT_FALSE(fs::exists(dir / "P.so"));
    EXPECT_TRUE(Contains(run.Log, "##### Compilation failed!"));
}

TEST(ComponentInstaller, CompilesWithTheSystemCompilerAndReportsItsMessages) {
    TTempFolder dir;
    TComponentInstaller installer;
    // Uses the real compiler named by VALDRIX_TEST_CXX: a valid unit builds, and a unit with an
    // undeclared name fails with the compiler's message in the log.
    installer.Compiler = VALDRIX_TEST_CXX;
    WriteFile(dir / "unit.cpp",
              "extern \"C\" __attribute__((visibility(\"default\"))) int Answer() { return 42; }\n");
    EXPECT_TRUE(Compile(installer, dir.Path(), "Good").Result);
    WriteFile(dir / "unit.cpp", "int Answer() { return undeclared_name; }\n");
    const TCompileRun run = Compile(installer, dir.Path(), "Bad");
    EXPECT_FALSE(run.Result);
    EXPECT_TRUE(ContainsText(run.Log, "undeclared_name"));
}

TEST(ComponentInstaller, StreamsEachOutputLineAndKeepsTheCallerAliveWhileTheCompilerRuns) {
    TTempFolder dir;
    WriteFile(dir / "unit.cpp", "");
    const fs::path go = dir / "go";
    // The compiler prints a line, then waits (at most 10 s) until the caller, while idle, lets it go on.
    TComponentInstaller installer;
    // The script waits for the file go, checking up to 200 times 0.05 s apart, 10 s in all. It
    // only goes on early if OnIdle runs while the compiler is running and sees the first line
    // already logged.
    installer.Compiler =
        FakeCompiler(dir.Path(), 0, true,
                     "echo 'first line'\ni=0\nwhile [ ! -e '" + go.string() +
                         "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\nprintf 'last line'\n")
            .string();
    std::vector<std::string> log;
    int idleCalls = 0;
    installer.OnLog = [&log](const std::string& Text, bool) { log.push_back(Text); };
    // Runs while the installer waits for the compiler, and creates go once the first line has
    // arrived.
    installer.OnIdle = [&] {
        ++idleCalls;
        if (Contains(log, "first line") && !fs::exists(go))
            WriteFile(go, "");
    };
    EXPECT_TRUE(installer.CompilePackage(dir / "unit.cpp", dir / "P.so", "P"));
    EXPECT_TRUE(fs::exists(go)) << "the first line did not reach the log while the compiler ran";
    EXPECT_GT(idleCalls, 0);
    EXPECT_TRUE(Contains(log, "last line")); // a last line without a line break is logged too
}
