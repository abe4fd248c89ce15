// Files and directories: what the installer left, held files, scratch
// directories, the stamps of the product files, and a disk that runs full.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn_test {

std::string JoinPath(const std::string &directory, const std::string &name);  // "dir\\name", one backslash
// A path's parts, found character by character (CharNextA) as the installer finds them: in a two-byte code page
// the second byte of a character may be 0x5C, the backslash, and such a byte separates nothing.
std::string NameOf(const std::string &path);                    // after the last backslash (all of it without one)
std::string DirectoryOf(const std::string &path);               // before the last backslash ("" without one)
std::vector<std::string> NamesOf(const std::string &path);      // the names between backslashes, empty ones left out
std::vector<size_t> SeparatorsOf(const std::string &path);      // the offsets of the backslash characters

bool FileExists(const std::string &path);              // a file (not a directory) is there
bool IsDirectory(const std::string &path);
LONGLONG FileSize(const std::string &path);            // -1 when missing
bool ReadFileBytes(const std::string &path, std::vector<unsigned char> *bytes);  // whole file; false if unreadable
// The whole file as text; "<unreadable PATH>" when it cannot be read, so that no expected text matches a missing file.
std::string FileText(const std::string &path);
bool WriteFileBytes(const std::string &path, const std::string &bytes);          // create/replace with content
// The lines of the installer's log `text`, without their ends (CR LF) and without the local time each begins with
// ("YYYY-MM-DD hh:mm:ss.mmm "); a line without either fails the test and is left out.
std::vector<std::string> InstallerLogLines(const std::string &text);
// The lines of `text`, without their ends (CR LF or LF); a last line without an end counts too.
std::vector<std::string> TextLines(const std::string &text);
std::wstring Wide(const std::string &ansi);            // ANSI code page -> UTF-16
bool LastWriteTime(const std::string &path, FILETIME *utc);                     // as stored (UTC)
// What the file system tells of the file at `path` through an open handle: its number of names (hard links) and
// its identity on its volume. False when it cannot be opened.
bool FileFacts(const std::string &path, BY_HANDLE_FILE_INFORMATION *facts);
DWORD LinkCount(const std::string &path);              // 0 when it cannot be opened
DWORD LinkCount(const std::wstring &path);             // a path the ANSI code page may not be able to name
// The file at `path` has exactly the bytes of product file `name`; the failure says the first difference.
::testing::AssertionResult SameAsProductFile(const std::string &path, const std::string &name);
// The five product files are in `directory`, each exactly as the build's product file.
::testing::AssertionResult HasAllProductFiles(const std::string &directory);
// The place of product file `name` in the order the installer writes them (0 for the first); a test failure and 0
// for a name that is none of them.
size_t WritingPosition(const std::string &name);
// The short form of `directory` with a trailing backslash, as a wininit.ini line names it.
std::string ShortDirectory(const std::string &directory);
bool RemoveTree(const std::string &path);              // deletes a file or directory tree; true if gone
// The names in a directory (files and folders, without "." and ".."), sorted byte-wise ("B" before "a").
std::vector<std::string> DirectoryEntries(const std::string &directory);
// What tests put in place of the shell extension of an earlier release that a running shell holds.
constexpr const char *kOldShellExtension = "the shell extension of an earlier release, loaded by the shell\r\n";
// Writes `path` as the build's VornGui.exe with fixed file version major.minor.build.revision (an installed copy).
::testing::AssertionResult PlaceMainProgram(const std::string &path, WORD major, WORD minor, WORD build = 0,
                                            WORD revision = 0);

// ------------------------------------------------------------------- stamps
ULONGLONG Ticks(const FILETIME &time);                 // the 64-bit count of 100 ns units
// The UTC last-write time product file `name` must get: its stored local time shifted by the bias in force now.
FILETIME ExpectedStamp(const std::string &name);
// The file at `path` carries the stamp of product file `name` (ExpectedStamp), to the tick.
::testing::AssertionResult HasStoredStamp(const std::string &path, const std::string &name);

// Opens a file with share mode 0 until destroyed, so that the installer (another process) gets
// ERROR_SHARING_VIOLATION on it. OPEN_ALWAYS by default: the file is created if missing.
class HeldFile {
public:
    explicit HeldFile(const std::string &path, DWORD disposition = OPEN_ALWAYS);
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    bool IsHeld() const { return handle_ != INVALID_HANDLE_VALUE; }  // the open succeeded
    void Release();                                                   // closes the file now

private:
    HANDLE handle_;
};

// A fresh, empty directory C:\vorn-scratch\<Suite>.<Test> for the running test; removed again when destroyed.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &Path() const { return path_; }                // without a trailing backslash
    std::string Sub(const std::string &name) const { return JoinPath(path_, name); }  // a path inside it

private:
    std::string path_;
};

// ------------------------------------------------------------- a full disk
// The small disk: a 1 MiB tmpfs that ctest mounts for the run (fixture vorn_small_disk, tests/wine/small_disk.sh;
// needs root: without it the fixture and every test that needs the disk fail, saying so), reached through Z:. A
// test fills it so that only as many bytes are free as its case needs; the installer's write then fails part way,
// as on a full disk.
class SmallDisk {
public:
    static constexpr ULONGLONG kPage = 4096;   // it hands out space in pages
    static ULONGLONG Pages(ULONGLONG bytes);   // the space `bytes` take on it
    static ULONGLONG SpaceBefore(const std::string &name);  // what the product files written before `name` take

    const std::string &Path() const { return path_; }  // its root, without a trailing backslash
    // ctest's fixture could mount it; the failure says that the disk needs root. ASSERT it before using the disk.
    ::testing::AssertionResult IsMounted() const;
    void Empty();                                       // removes everything on it but its marker
    ULONGLONG FreeBytes() const;
    // Fills the disk until exactly `room` bytes are free.
    ::testing::AssertionResult LeaveFree(ULONGLONG room);
    bool MakeRoom();                                    // deletes what LeaveFree wrote

private:
    std::string Filler() const { return JoinPath(path_, "filler"); }

    std::string path_ = SmallDiskPath();
    static std::string SmallDiskPath();
};

}  // namespace vorn_test
