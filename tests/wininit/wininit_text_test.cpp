// The wininit.ini rewrite, built for the build machine with the address and
// undefined-behaviour sanitizers. Every buffer handed to the code under test
// is a heap block of exactly its length, so a read or a write one byte
// outside it stops the test.
#include "fileout/wininit_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace std::string_literals;

namespace {

// A heap copy of `bytes` with no spare byte after it (and none at all when
// `bytes` is empty).
std::unique_ptr<char[]> ExactCopy(const std::string &bytes)
{
    std::unique_ptr<char[]> copy(new char[bytes.size()]);
    if (!bytes.empty())
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

// How the old file takes the new line: the file grows by 2L + `growth`
// bytes for a directory of L characters, and is rewritten from the old
// header (`fromSection`) or from its old end.
struct Placement {
    size_t growth;
    bool fromSection;
};
constexpr Placement kInHeader = {27, true};   // the line goes in after the existing header
constexpr Placement kAppended = {39, false};  // a CR LF, the header and the line go at the end
constexpr Placement kAlone = {37, false};     // the header and the line are the whole file

size_t Growth(const Placement &placement, size_t directoryLength)
{
    return 2 * directoryLength + placement.growth;
}

struct Outcome {
    std::string bytes;
    size_t firstChanged;
    size_t section;
};

Outcome Rewrite(const std::string &old, const std::string &headerAndLine)
{
    const std::unique_ptr<char[]> oldBlock = ExactCopy(old);
    const std::unique_ptr<char[]> lineBlock = ExactCopy(headerAndLine);
    const size_t capacity = WininitCapacity(old.size(), headerAndLine.size());
    const std::unique_ptr<char[]> out(new char[capacity]);
    std::memset(out.get(), 0xA5, capacity);

    Outcome outcome;
    outcome.section = FindRenameSection(oldBlock.get(), old.size());
    outcome.firstChanged = 0xDEADBEEF;
    const size_t length = InsertRenameLine(oldBlock.get(), old.size(), lineBlock.get(), headerAndLine.size(),
                                           out.get(), &outcome.firstChanged);
    EXPECT_LE(length, capacity);
    outcome.bytes.assign(out.get(), length <= capacity ? length : capacity);
    return outcome;
}

// The header and the line as the installer writes them for C:\VORN\ (L = 8).
const std::string kVorn = "[rename]\r\nC:\\VORN\\VornShlx.dll=C:\\VORN\\~VornDll.new\r\n";
const std::string kVornDirectory = "C:\\VORN\\";

struct Case {
    const char *name;
    std::string old;
    std::string directory;      // the one in headerAndLine
    std::string headerAndLine;  // written out by hand
    Placement placement;
    size_t section;             // FindRenameSection's answer
    std::string expected;       // the whole new file, written out by hand
};

const Case kCases[] = {
    {"empty file", "", kVornDirectory, kVorn, kAlone, 0, kVorn},
    {"only the header",
     "[rename]\r\n", kVornDirectory, kVorn, kInHeader, 0, kVorn},
    {"only the header, in capitals",
     "[RENAME]\r\n", kVornDirectory, kVorn, kInHeader, 0, kVorn},
    {"mixed-case header between two sections",
     "[boot]\r\nshell=Explorer.exe\r\n[Rename]\r\nNUL=C:\\TEMP\\A.TMP\r\n[386Enh]\r\nx=1\r\n",
     kVornDirectory, kVorn, kInHeader, 28,
     "[boot]\r\nshell=Explorer.exe\r\n"
     "[rename]\r\nC:\\VORN\\VornShlx.dll=C:\\VORN\\~VornDll.new\r\n"
     "NUL=C:\\TEMP\\A.TMP\r\n[386Enh]\r\nx=1\r\n"},
    {"every letter's case chosen on its own",
     "[rEnAmE]\r\nx=y\r\n", kVornDirectory, kVorn, kInHeader, 0, kVorn + "x=y\r\n"},
    {"header is the last thing in the file",
     "[boot]\r\n[RENAME]\r\n", kVornDirectory, kVorn, kInHeader, 8, "[boot]\r\n" + kVorn},
    {"no header, file ends in a line break",
     "[boot]\r\nshell=Explorer.exe\r\n", kVornDirectory, kVorn, kAppended, 28,
     "[boot]\r\nshell=Explorer.exe\r\n\r\n" + kVorn},
    {"no header, file ends without a line break",
     "[boot]\r\nshell=Explorer.exe", kVornDirectory, kVorn, kAppended, 26,
     "[boot]\r\nshell=Explorer.exe\r\n" + kVorn},
    {"header followed by a blank",
     "[rename] \r\nA=B\r\n", kVornDirectory, kVorn, kAppended, 16,
     "[rename] \r\nA=B\r\n\r\n" + kVorn},
    {"header followed by LF alone",
     "[rename]\nA=B\n", kVornDirectory, kVorn, kAppended, 13, "[rename]\nA=B\n\r\n" + kVorn},
    {"header followed by CR alone",
     "[rename]\rA=B\r\n", kVornDirectory, kVorn, kAppended, 14,
     "[rename]\rA=B\r\n\r\n" + kVorn},
    {"header with a letter missing",
     "[renam]\r\nA=B\r\n", kVornDirectory, kVorn, kAppended, 14,
     "[renam]\r\nA=B\r\n\r\n" + kVorn},
    {"header with a blank inside",
     "[rena me]\r\nA=B\r\n", kVornDirectory, kVorn, kAppended, 16,
     "[rena me]\r\nA=B\r\n\r\n" + kVorn},
    {"header with a wrong closing bracket",
     "[rename}\r\n", kVornDirectory, kVorn, kAppended, 10, "[rename}\r\n\r\n" + kVorn},
    {"header whose first letter has its top bit set",
     "[\xD2" "ENAME]\r\n", kVornDirectory, kVorn, kAppended, 10,
     "[\xD2" "ENAME]\r\n\r\n" + kVorn},
    {"header with a blank before the bracket",
     " [rename]\r\n", kVornDirectory, kVorn, kInHeader, 1, " " + kVorn},
    {"header after other text on its line",
     "[boot]\r\nshell=x[rename]\r\nA=B\r\n", kVornDirectory, kVorn, kInHeader, 15,
     "[boot]\r\nshell=x" + kVorn + "A=B\r\n"},
    {"bracket just before the header",
     "[[rename]\r\n", kVornDirectory, kVorn, kInHeader, 1, "[" + kVorn},
    {"failed header just before a good one",
     "[renam[rename]\r\n", kVornDirectory, kVorn, kInHeader, 6, "[renam" + kVorn},
    {"two headers, the first wins",
     "[rename]\r\nA=B\r\n[RENAME]\r\nC=D\r\n", kVornDirectory, kVorn, kInHeader, 0,
     kVorn + "A=B\r\n[RENAME]\r\nC=D\r\n"},
    {"two headers, the first one misspelt",
     "[rename ]\r\nA=B\r\n[RENAME]\r\nC=D\r\n", kVornDirectory, kVorn, kInHeader, 16,
     "[rename ]\r\nA=B\r\n" + kVorn + "C=D\r\n"},
    {"bracket as the last byte",
     "A=B\r\n[", kVornDirectory, kVorn, kAppended, 6, "A=B\r\n[\r\n" + kVorn},
    {"header cut before its LF at the end",
     "A=B\r\n[rename]\r", kVornDirectory, kVorn, kAppended, 14,
     "A=B\r\n[rename]\r\r\n" + kVorn},
    {"header cut before its bracket at the end",
     "[RENAME", kVornDirectory, kVorn, kAppended, 7, "[RENAME\r\n" + kVorn},
    {"header just before a NUL",
     "[rename]\r\n\0A=B\r\n"s, kVornDirectory, kVorn, kInHeader, 0,
     kVorn + "\0A=B\r\n"s},
    {"NUL inside the header",
     "[rename]\r\0A=B\r\n"s, kVornDirectory, kVorn, kAppended, 15,
     "[rename]\r\0A=B\r\n\r\n"s + kVorn},
    {"NUL before a header: the text ends there",
     "[boot]\r\n\0[rename]\r\nA=B\r\n"s, kVornDirectory, kVorn, kAppended, 24,
     "[boot]\r\n\0[rename]\r\nA=B\r\n\r\n"s + kVorn},
    {"NUL as the first byte",
     "\0[rename]\r\n"s, kVornDirectory, kVorn, kAppended, 11, "\0[rename]\r\n\r\n"s + kVorn},
    {"drive root, header in the file",
     "[boot]\r\n[rename]\r\nX=Y\r\n", "C:\\", "[rename]\r\nC:\\VornShlx.dll=C:\\~VornDll.new\r\n",
     kInHeader, 8,
     "[boot]\r\n[rename]\r\nC:\\VornShlx.dll=C:\\~VornDll.new\r\nX=Y\r\n"},
    {"drive root, no header",
     "[boot]\r\n", "C:\\", "[rename]\r\nC:\\VornShlx.dll=C:\\~VornDll.new\r\n", kAppended, 8,
     "[boot]\r\n\r\n[rename]\r\nC:\\VornShlx.dll=C:\\~VornDll.new\r\n"},
    {"drive root, empty file",
     "", "C:\\", "[rename]\r\nC:\\VornShlx.dll=C:\\~VornDll.new\r\n", kAlone, 0,
     "[rename]\r\nC:\\VornShlx.dll=C:\\~VornDll.new\r\n"},
    {"long short-name directory",
     "[RENAME]\r\n", "D:\\PROGRA~1\\VORN\\",
     "[rename]\r\nD:\\PROGRA~1\\VORN\\VornShlx.dll=D:\\PROGRA~1\\VORN\\~VornDll.new\r\n",
     kInHeader, 0,
     "[rename]\r\nD:\\PROGRA~1\\VORN\\VornShlx.dll=D:\\PROGRA~1\\VORN\\~VornDll.new\r\n"},
};

TEST(WininitText, RewritesEachKindOfFile)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The table's own arithmetic: the line is 2L+27 bytes after the header.
        ASSERT_EQ(c.headerAndLine.size(), 2 * c.directory.size() + 37);

        const Outcome outcome = Rewrite(c.old, c.headerAndLine);
        EXPECT_EQ(outcome.section, c.section);
        EXPECT_EQ(outcome.bytes, c.expected);
        EXPECT_EQ(outcome.bytes.size() - c.old.size(), Growth(c.placement, c.directory.size()));
        EXPECT_EQ(c.expected.size() - c.old.size(), Growth(c.placement, c.directory.size()));
        const size_t firstChanged = c.placement.fromSection ? c.section : c.old.size();
        EXPECT_EQ(outcome.firstChanged, firstChanged);
        ASSERT_LE(firstChanged, outcome.bytes.size());
        EXPECT_EQ(outcome.bytes.substr(0, firstChanged), c.old.substr(0, firstChanged));
    }
}

// The installer may have no old file at all: no block, no bytes.
TEST(WininitText, NoOldBlockAtAll)
{
    EXPECT_EQ(FindRenameSection(nullptr, 0), 0u);

    const std::unique_ptr<char[]> line = ExactCopy(kVorn);
    const size_t capacity = WininitCapacity(0, kVorn.size());
    const std::unique_ptr<char[]> out(new char[capacity]);
    size_t firstChanged = 0xDEADBEEF;
    const size_t length = InsertRenameLine(nullptr, 0, line.get(), kVorn.size(), out.get(), &firstChanged);
    EXPECT_EQ(std::string(out.get(), length), kVorn);
    EXPECT_EQ(firstChanged, 0u);
}

// A '[' at each of the last ten places of a file, followed by as much of a
// good header as fits: none is complete until the very last, which ends the
// file exactly.
TEST(WininitText, HeaderRunningIntoTheEnd)
{
    const std::string header = "[ReNaMe]\r\n";
    const std::string before = "[boot]\r\nA=B\r\n";
    for (size_t kept = 1; kept <= header.size(); ++kept) {
        const std::string old = before + header.substr(0, kept);
        SCOPED_TRACE(old);
        const Outcome outcome = Rewrite(old, kVorn);
        if (kept == header.size()) {
            EXPECT_EQ(outcome.section, before.size());
            EXPECT_EQ(outcome.bytes, before + kVorn);
            EXPECT_EQ(outcome.firstChanged, before.size());
        } else {
            EXPECT_EQ(outcome.section, old.size());
            EXPECT_EQ(outcome.bytes, old + "\r\n" + kVorn);
            EXPECT_EQ(outcome.firstChanged, old.size());
        }
    }
}

// Takes this run's line out again of `current`, for an insertion into `old`.
Outcome Withdraw(const std::string &old, const std::string &current, const std::string &headerAndLine)
{
    const std::unique_ptr<char[]> oldBlock = ExactCopy(old);
    const RenameInsertion insertion = InsertionInto(oldBlock.get(), old.size());
    const std::unique_ptr<char[]> currentBlock = ExactCopy(current);
    const std::unique_ptr<char[]> lineBlock = ExactCopy(headerAndLine);
    const std::unique_ptr<char[]> out(new char[current.size() + 1]);
    std::memset(out.get(), 0xA5, current.size() + 1);

    Outcome outcome;
    outcome.section = insertion.at;
    outcome.firstChanged = 0xDEADBEEF;
    const size_t length = RemoveRenameLine(currentBlock.get(), current.size(), lineBlock.get(), headerAndLine.size(),
                                           insertion, out.get(), &outcome.firstChanged);
    EXPECT_LE(length, current.size());
    EXPECT_EQ(static_cast<char>(0xA5), out[current.size()]) << "written past the old length";
    if (length == current.size())
        outcome.bytes = current;  // nothing removed: `out` is not written
    else
        outcome.bytes.assign(out.get(), length);
    return outcome;
}

// Left as the insertion left it, the file goes back to what it was, header
// spelling, added section and CR LF included, whatever kind of file it was.
TEST(WininitText, WithdrawingRestoresEachKindOfFile)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome withdrawn = Withdraw(c.old, c.expected, c.headerAndLine);
        EXPECT_EQ(withdrawn.bytes, c.old);
        const size_t firstChanged = c.placement.fromSection ? c.section : c.old.size();
        EXPECT_EQ(withdrawn.firstChanged, firstChanged);
        EXPECT_EQ(withdrawn.bytes.substr(0, firstChanged), c.expected.substr(0, firstChanged));
    }
}

// Another program changed the file between the insertion and its withdrawal:
// only the line goes, every other byte stays.
struct ChangedCase {
    const char *name;
    std::string old;       // before the insertion
    std::string current;   // at the withdrawal: '$' is the line (without the header), '%' the line without CR LF
    std::string expected;  // '$' and '%' likewise
};

std::string WithLine(const std::string &pattern, const std::string &line)
{
    std::string text;
    for (char c : pattern) {
        if (c == '$')
            text += line;
        else if (c == '%')
            text += line.substr(0, line.size() - 2);
        else
            text += c;
    }
    return text;
}

const ChangedCase kChangedCases[] = {
    {"a line put above ours", "[Rename]\r\nA=B\r\n", "[rename]\r\nX=Y\r\n$A=B\r\n", "[rename]\r\nX=Y\r\nA=B\r\n"},
    {"text added before the section", "[boot]\r\n[rename]\r\n", "[boot]\r\nZ=1\r\n[rename]\r\n$",
     "[boot]\r\nZ=1\r\n[rename]\r\n"},
    {"appended section moved down", "[boot]\r\n", "[boot]\r\nZ=1\r\n\r\n[rename]\r\n$",
     "[boot]\r\nZ=1\r\n\r\n[rename]\r\n"},
    {"our line twice, section moved: the first goes", "[boot]\r\n", "[boot]\r\nZ=1\r\n\r\n[rename]\r\n$$",
     "[boot]\r\nZ=1\r\n\r\n[rename]\r\n$"},
    {"our line removed by someone else", "[boot]\r\n", "[boot]\r\n\r\n[rename]\r\nA=B\r\n",
     "[boot]\r\n\r\n[rename]\r\nA=B\r\n"},
    {"our text, but not at the start of a line", "", "[rename]\r\nx$", "[rename]\r\nx$"},
    {"our line without its line break", "", "[rename]\r\nA=B\r\n%", "[rename]\r\nA=B\r\n%"},
    {"file cut inside our line", "", "[rename]\r\nC:\\VORN\\Vorn", "[rename]\r\nC:\\VORN\\Vorn"},
    {"file emptied", "[boot]\r\n", "", ""},
};

TEST(WininitText, WithdrawingFromAChangedFileTakesOnlyTheLine)
{
    const std::string line = kVorn.substr(kRenameHeaderLength);
    for (const ChangedCase &c : kChangedCases) {
        SCOPED_TRACE(c.name);
        const std::string current = WithLine(c.current, line);
        const Outcome withdrawn = Withdraw(c.old, current, kVorn);
        EXPECT_EQ(withdrawn.bytes, WithLine(c.expected, line));
        if (withdrawn.bytes != current) {
            EXPECT_EQ(withdrawn.bytes.substr(0, withdrawn.firstChanged), current.substr(0, withdrawn.firstChanged));
        }
    }
}

}  // namespace
