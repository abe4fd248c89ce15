// The command line as fleet tools and people write it, read natively with
// the sanitizers: each row is a line, what it must set, or the argument it
// must name as wrong.
#include "installer/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
    const char *line;
    bool understood;
    const char *wrong;  // the argument named as wrong ("" when understood)
    bool unattended, help, noIcons, desktopIcon;
    LogRequest log;
    const char *directory;
    const char *logPath;
};

constexpr LogRequest kNoLog = LogRequest::None;

// The program's own path, as the system gives it, for the rows below.
constexpr const char *kSelf = "C:\\Downloads\\setup.exe";

const Row kRows[] = {
    // Program names, quoted or not, with blanks.
    {"setup.exe", true, "", false, false, false, false, kNoLog, "", ""},
    {"\"C:\\Down loads\\setup.exe\"", true, "", false, false, false, false, kNoLog, "", ""},
    {"\"C:\\Down loads\\setup.exe\" /S", true, "", true, false, false, false, kNoLog, "", ""},
    {"\"C:\\a b\\setup.exe\"/S", true, "", true, false, false, false, kNoLog, "", ""},
    {"C:\\setup.exe   \t", true, "", false, false, false, false, kNoLog, "", ""},
    // Unattended in every spelling, letters in either case; the accepted no-ops.
    {"setup /s", true, "", true, false, false, false, kNoLog, "", ""},
    {"setup /Silent", true, "", true, false, false, false, kNoLog, "", ""},
    {"setup /VERYSILENT /SUPPRESSMSGBOXES /SP- /norestart", true, "", true, false, false, false, kNoLog, "", ""},
    // /D= runs to the end of the line, blanks and all, without trailing blanks.
    {"setup /S /D=C:\\Program Files\\My Vorn", true, "", true, false, false, false, kNoLog,
     "C:\\Program Files\\My Vorn", ""},
    {"setup /S /D=C:\\x y /NOICONS  ", true, "", true, false, false, false, kNoLog, "C:\\x y /NOICONS", ""},
    {"setup \"/D=C:\\x y\" /S", true, "", true, false, false, false, kNoLog, "C:\\x y", ""},
    // /DIR= quoted in its value or whole, anywhere on the line.
    {"setup /DIR=\"C:\\x y\" /S", true, "", true, false, false, false, kNoLog, "C:\\x y", ""},
    {"setup \"/DIR=C:\\x y\" /SILENT", true, "", true, false, false, false, kNoLog, "C:\\x y", ""},
    {"setup /dir=D:\\v", true, "", false, false, false, false, kNoLog, "D:\\v", ""},
    // winget's order: silent, log, location.
    {"setup.exe /VERYSILENT /LOG=\"C:\\T\\w log.txt\" /DIR=\"C:\\P F\\Vorn\"", true, "", true, false, false, false,
     LogRequest::AtPath, "C:\\P F\\Vorn", "C:\\T\\w log.txt"},
    {"setup /LOG", true, "", false, false, false, false, LogRequest::NewInTemporaryDirectory, "", ""},
    {"setup /log=x.txt /S", true, "", true, false, false, false, LogRequest::AtPath, "", "x.txt"},
    {"setup /NOICONS /DESKTOPICON", true, "", false, false, true, true, kNoLog, "", ""},
    {"setup /?", true, "", false, true, false, false, kNoLog, "", ""},
    {"setup /help /S", true, "", true, true, false, false, kNoLog, "", ""},
    // Wrong: unknown, prefix of a known one, missing or empty value, open
    // quote; the first wrong one is named and the rest is still read.
    {"setup /X", false, "/X", false, false, false, false, kNoLog, "", ""},
    {"setup -S", false, "-S", false, false, false, false, kNoLog, "", ""},
    {"setup /SILENTLY /S", false, "/SILENTLY", true, false, false, false, kNoLog, "", ""},
    {"setup /DIR", false, "/DIR", false, false, false, false, kNoLog, "", ""},
    {"setup /DIR=", false, "/DIR=", false, false, false, false, kNoLog, "", ""},
    {"setup /DIR=\"\"", false, "/DIR=", false, false, false, false, kNoLog, "", ""},
    {"setup /D=", false, "/D=", false, false, false, false, kNoLog, "", ""},
    {"setup /D=   ", false, "/D=", false, false, false, false, kNoLog, "", ""},
    {"setup /LOG=", false, "/LOG=", false, false, false, false, LogRequest::AtPath, "", ""},
    {"setup /DIR=\"C:\\x /S", false, "/DIR=C:\\x /S", false, false, false, false, kNoLog, "", ""},
    {"setup stray /S", false, "stray", true, false, false, false, kNoLog, "", ""},
    {"setup / /S", false, "/", true, false, false, false, kNoLog, "", ""},
    {"setup \"\" /S", false, "\"", true, false, false, false, kNoLog, "", ""},
};

TEST(CommandLine, RowsOfTheConventions)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.line);
        CommandLine parsed;
        EXPECT_EQ(row.understood, ParseCommandLine(row.line, kSelf, &parsed));
        EXPECT_STREQ(row.wrong, parsed.wrong);
        EXPECT_EQ(row.unattended, parsed.unattended);
        EXPECT_EQ(row.help, parsed.help);
        EXPECT_EQ(row.noIcons, parsed.noIcons);
        EXPECT_EQ(row.desktopIcon, parsed.desktopIcon);
        EXPECT_EQ(row.log, parsed.log);
        if (row.understood) {
            EXPECT_STREQ(row.directory, parsed.directory);
            EXPECT_STREQ(row.logPath, parsed.logPath);
        }
    }
}

// The program's name, however a launcher wrote it: behind blanks, quoted,
// or unquoted with blanks of its own, which only the program's own path can
// tell from the switches behind it.
TEST(CommandLine, ProgramNames)
{
    const std::string self = "C:\\Program Files\\Vorn Setup\\vorn setup.exe";
    const struct {
        const char *what;
        std::string self;
        std::string line;
        bool understood;
        const char *wrong;
        const char *logPath;
    } rows[] = {
        {"leading blanks before a quoted name", self, "  \t\"" + self + "\" /S", true, "", ""},
        {"leading blanks before a plain name", self, "   setup.exe /S", true, "", ""},
        {"the full path, unquoted", self, self + " /S", true, "", ""},
        {"the full path in other letter cases", self, "c:\\PROGRAM FILES\\vorn setup\\VORN SETUP.EXE /S", true, "",
         ""},
        {"without .exe, as CreateProcess allows", self, "C:\\Program Files\\Vorn Setup\\vorn setup /S", true, "",
         ""},
        {"a relative name", self, "Vorn Setup\\vorn setup.exe /S", true, "", ""},
        {"the shortest part that names the program", "C:\\x\\setup.exe",
         "setup.exe /LOG=C:\\y\\setup.exe /S", true, "", "C:\\y\\setup.exe"},
        // The controls: a name that is not the program's ends at its first blank.
        {"another program's name", self, "C:\\Other Dir\\vorn.exe /S", false, "Dir\\vorn.exe", ""},
        {"a name that only ends like the program's", self, "C:\\Program Files\\Vorn Setupx\\vorn setup.exe /S",
         false, "Files\\Vorn", ""},
        {"no path of its own to compare", "", self + " /S", false, "Files\\Vorn", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        CommandLine parsed;
        EXPECT_EQ(row.understood, ParseCommandLine(row.line.c_str(), row.self.c_str(), &parsed));
        EXPECT_STREQ(row.wrong, parsed.wrong);
        EXPECT_TRUE(parsed.unattended);
        EXPECT_STREQ(row.logPath, parsed.logPath);
    }
}

// A value holds up to 779 bytes (a path of 259 characters of three bytes each in UTF-8, as the NT family's
// line is read); one more is wrong, and an argument far longer than any buffer is cut where it is named. The
// limits are written out: a smaller buffer in the parser must fail here, not move the test along with it.
// (The installer refuses a directory longer than 246 characters after the parser: the unattended tests run
// that limit.)
TEST(CommandLine, ValuesUpToTheLongestPath)
{
    const std::string longest = "C:\\" + std::string(776, 'v');
    ASSERT_EQ(779u, longest.size());
    CommandLine parsed;
    ASSERT_TRUE(ParseCommandLine(("setup /DIR=" + longest).c_str(), kSelf, &parsed));
    EXPECT_EQ(longest, parsed.directory);
    ASSERT_TRUE(ParseCommandLine(("setup /S /D=" + longest).c_str(), kSelf, &parsed));
    EXPECT_EQ(longest, parsed.directory);

    EXPECT_FALSE(ParseCommandLine(("setup /DIR=" + longest + "v").c_str(), kSelf, &parsed));
    EXPECT_EQ("/DIR=" + longest + "v", parsed.wrong);
    EXPECT_FALSE(ParseCommandLine(("setup /D=" + longest + "v").c_str(), kSelf, &parsed));

    const std::string huge = "/X" + std::string(5000, 'x');
    EXPECT_FALSE(ParseCommandLine(("setup " + huge + " /S").c_str(), kSelf, &parsed));
    EXPECT_TRUE(parsed.unattended);
    EXPECT_EQ(huge.substr(0, sizeof parsed.wrong - 1), parsed.wrong);
}

// Two-byte characters whose second byte is a backslash or a letter pass as
// they are: the value is copied byte for byte.
TEST(CommandLine, TwoByteCharactersInValues)
{
    const char *const line = "setup /DIR=\"C:\\w\\\x95\x5C\" /LOG=C:\\\x83\x5C.txt";
    CommandLine parsed;
    ASSERT_TRUE(ParseCommandLine(line, kSelf, &parsed));
    EXPECT_STREQ("C:\\w\\\x95\x5C", parsed.directory);
    EXPECT_STREQ("C:\\\x83\x5C.txt", parsed.logPath);
}

// The scopes, the restart's own marker, and where the arguments begin: the
// restart passes them on as they were given.
TEST(CommandLine, ScopesAndTheArguments)
{
    const struct {
        const char *line;
        bool understood;
        bool allUsers, currentUser, elevatedRestart;
        const char *arguments;  // the line from argumentsAt
    } rows[] = {
        {"setup", true, false, false, false, ""},
        {"setup /ALLUSERS", true, true, false, false, "/ALLUSERS"},
        {"\"C:\\a b\\setup.exe\"  /currentuser /S", true, false, true, false, "/currentuser /S"},
        {"setup /ELEVATEDRESTART /S /D=C:\\x y", true, false, false, true, "/ELEVATEDRESTART /S /D=C:\\x y"},
        {"setup\t/AllUsers /CurrentUser", false, true, true, false, "/AllUsers /CurrentUser"},
        {"setup /CURRENTUSER /ALLUSERS /S", false, true, true, false, "/CURRENTUSER /ALLUSERS /S"},
        {"setup /ALLUSER", false, false, false, false, "/ALLUSER"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        CommandLine parsed;
        EXPECT_EQ(row.understood, ParseCommandLine(row.line, kSelf, &parsed));
        EXPECT_EQ(row.allUsers, parsed.allUsers);
        EXPECT_EQ(row.currentUser, parsed.currentUser);
        EXPECT_EQ(row.elevatedRestart, parsed.elevatedRestart);
        EXPECT_STREQ(row.arguments, row.line + parsed.argumentsAt);
        if (parsed.allUsers && parsed.currentUser) {
            EXPECT_STREQ("/ALLUSERS /CURRENTUSER", parsed.wrong) << "both scopes are named";
        }
    }
}

}  // namespace
