// The judgement of a name opened for writing, from the facts of its handle,
// natively with the sanitizers: the cases Wine cannot make (it shows no
// reparse points, and resolves no junction to another place) and the final
// path comparison, with the mismatches it must reject.
#include <gtest/gtest.h>

#include "base/opened_name.h"

#include <string>

namespace {

TEST(OpenedName, Verdict)
{
    const struct {
        const char *what;
        DWORD links;
        DWORD attributes;
        bool leadsElsewhere;
        bool createdNow;
        NameVerdict verdict;
    } rows[] = {
        {"a file of its own", 1, FILE_ATTRIBUTE_ARCHIVE, false, false, NameVerdict::WriteThrough},
        {"a new file", 1, 0, false, true, NameVerdict::WriteThrough},
        {"a hard link: a second name of a file elsewhere", 2, FILE_ATTRIBUTE_ARCHIVE, false, false,
         NameVerdict::ReplaceName},
        {"one of many hard links", 40, FILE_ATTRIBUTE_ARCHIVE, false, false, NameVerdict::ReplaceName},
        {"no link left (deleted while open)", 0, FILE_ATTRIBUTE_ARCHIVE, false, false, NameVerdict::ReplaceName},
        {"a symbolic link, opened as itself", 1, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, false, false,
         NameVerdict::ReplaceName},
        {"a read-only reparse point", 1, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT, false, false,
         NameVerdict::ReplaceName},
        {"a hard link that is also a reparse point", 3, FILE_ATTRIBUTE_REPARSE_POINT, false, false,
         NameVerdict::ReplaceName},
        {"a new file on a file system that reports no links", 0, 0, false, true, NameVerdict::WriteThrough},
        {"a new file another process has linked to meanwhile: its bytes are still the installer's own", 2, 0, false,
         true, NameVerdict::WriteThrough},
        {"the control: one link, no reparse point, but its path leads elsewhere (a link behind a junction)", 1,
         FILE_ATTRIBUTE_ARCHIVE, true, false, NameVerdict::Refuse},
        {"a hard link whose path leads elsewhere", 2, FILE_ATTRIBUTE_ARCHIVE, true, false, NameVerdict::Refuse},
        {"a reparse point whose path leads elsewhere", 1, FILE_ATTRIBUTE_REPARSE_POINT, true, false,
         NameVerdict::Refuse},
        {"a new file whose path leads elsewhere (the folder changed under the installer)", 1, 0, true, true,
         NameVerdict::Refuse},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(static_cast<int>(row.verdict),
                  static_cast<int>(JudgeOpenedName(row.links, row.attributes, row.leadsElsewhere, row.createdNow)));
    }
}

TEST(OpenedName, FinalPathIsItsFolderFollowedByItsName)
{
    const wchar_t *const folder = L"\\Device\\HarddiskVolume3\\Program Files\\Vorn";
    const struct {
        const char *what;
        const wchar_t *finalPath;
        const wchar_t *folderFinalPath;
        const wchar_t *name;
        bool inFolder;
    } rows[] = {
        {"the file in its folder", L"\\Device\\HarddiskVolume3\\Program Files\\Vorn\\VornGui.txt", folder,
         L"VornGui.txt", true},
        {"the name stored in another case (an older file of the same name)",
         L"\\Device\\HarddiskVolume3\\Program Files\\Vorn\\VORNGUI.TXT", folder, L"VornGui.txt", true},
        {"a folder at the root of its volume, whose final path ends in a backslash", L"\\\\?\\C:\\VornGui.txt",
         L"\\\\?\\C:\\", L"VornGui.txt", true},
        {"a folder on a network share", L"\\\\?\\UNC\\server\\share\\Vorn\\~vorndll.new",
         L"\\\\?\\UNC\\server\\share\\Vorn", L"~vorndll.new", true},
        {"a volume without a drive, named by its device", L"\\Device\\HarddiskVolume7\\Vorn\\vorn_pak.dll",
         L"\\Device\\HarddiskVolume7\\Vorn", L"vorn_pak.dll", true},
        // The controls: where the handle's final path leads out of the folder or to another name.
        {"the control: a link to a system file", L"\\Device\\HarddiskVolume3\\Windows\\System32\\ntdll.dll", folder,
         L"VornGui.txt", false},
        {"a file of the same name in another folder", L"\\Device\\HarddiskVolume3\\Windows\\VornGui.txt", folder,
         L"VornGui.txt", false},
        {"the folder in the other form: both sides must be resolved alike",
         L"\\\\?\\C:\\Program Files\\Vorn\\VornGui.txt", folder, L"VornGui.txt", false},
        {"another volume", L"\\Device\\HarddiskVolume4\\Program Files\\Vorn\\VornGui.txt", folder, L"VornGui.txt",
         false},
        {"a folder whose name begins with the folder's",
         L"\\Device\\HarddiskVolume3\\Program Files\\Vorn2\\VornGui.txt", folder, L"VornGui.txt", false},
        {"a subfolder", L"\\Device\\HarddiskVolume3\\Program Files\\Vorn\\sub\\VornGui.txt", folder, L"VornGui.txt",
         false},
        {"the folder in another case: another directory where cases count",
         L"\\Device\\HarddiskVolume3\\Program Files\\vorn\\VornGui.txt", folder, L"VornGui.txt", false},
        {"another name in the folder (reached through a short name)",
         L"\\Device\\HarddiskVolume3\\Program Files\\Vorn\\VornGui.txt.bak", folder, L"VornGui.txt", false},
        {"a name that is only the beginning of the final one",
         L"\\Device\\HarddiskVolume3\\Program Files\\Vorn\\VornGui.txtx", folder, L"VornGui.txt", false},
        {"two backslashes", L"\\Device\\HarddiskVolume3\\Program Files\\Vorn\\\\VornGui.txt", folder, L"VornGui.txt",
         false},
        {"the folder itself", folder, folder, L"VornGui.txt", false},
        {"a final path shorter than the folder's", L"\\Device\\HarddiskVolume3", folder, L"VornGui.txt", false},
        {"an empty final path", L"", folder, L"VornGui.txt", false},
    };
    // With the invariant locale's comparison, and with the upper-casing of
    // systems that lack it.
    for (const bool invariantLocale : {true, false}) {
        StandInHasInvariantLocale = invariantLocale;
        for (const auto &row : rows) {
            SCOPED_TRACE(row.what);
            SCOPED_TRACE(invariantLocale ? "invariant locale" : "no invariant locale");
            EXPECT_EQ(row.inFolder, IsFolderFollowedByName(row.finalPath, row.folderFinalPath, row.name));
        }
    }
    StandInHasInvariantLocale = true;
}

// Two names are the same name whatever the letters' case, and never when a
// character differs; the same with the upper-casing of systems that lack
// the invariant locale. The stand-in user's locale is Turkish, in which
// "VORNGUI.EXE" and "VornGui.exe" differ: a comparison in it fails here.
// (Wine's Turkish locale does not tell them apart; tests/safety's
// turkish_locale_test runs the installer in its code page.)
TEST(OpenedName, SameFileNameIgnoresCaseOnly)
{
    const struct {
        const wchar_t *a;
        const wchar_t *b;
        bool same;
    } rows[] = {
        {L"VornGui.exe", L"VornGui.exe", true},
        {L"VORNGUI.EXE", L"VornGui.exe", true},
        {L"vorn_pak.dll", L"VORN_PAK.DLL", true},
        {L"~vorndll.new", L"~VornDll.new", true},
        {L"VornGui.exe", L"VornGui.ex", false},
        {L"VornGui.ex", L"VornGui.exe", false},
        {L"VornGui.exe", L"VornGui.exe ", false},
        {L"VornGui.exe", L"VornGu1.exe", false},
        {L"", L"", true},
        {L"", L"a", false},
        // '@' and '`' lie just below 'A' and 'a': no neighbour passes for a letter of the other case.
        {L"@", L"`", false},
        {L"[", L"{", false},
    };
    for (const bool invariantLocale : {true, false}) {
        StandInHasInvariantLocale = invariantLocale;
        for (const auto &row : rows) {
            SCOPED_TRACE(invariantLocale ? "invariant locale" : "no invariant locale");
            EXPECT_EQ(row.same, IsSameFileName(row.a, row.b)) << static_cast<int>(row.a[0]);
        }
    }
    StandInHasInvariantLocale = true;
}

}  // namespace

namespace {

// A directory at or below one of the system's protected folders, which the
// installer leaves to the system's own security.
TEST(OpenedName, AtOrBelowAFolder)
{
    const struct {
        const wchar_t *path;
        const wchar_t *folder;
        bool below;
    } rows[] = {
        {L"C:\\Program Files\\Vorn", L"C:\\Program Files", true},
        {L"C:\\Program Files", L"C:\\Program Files", true},
        {L"C:\\Program Files\\", L"C:\\Program Files", true},
        {L"C:\\PROGRAM FILES\\Vorn", L"C:\\Program Files\\", true},
        {L"c:\\windows\\system32\\x", L"C:\\Windows", true},
        // The controls.
        {L"C:\\Program Files (x86)\\Vorn", L"C:\\Program Files", false},
        {L"C:\\Program FilesX", L"C:\\Program Files", false},
        {L"C:\\Program", L"C:\\Program Files", false},
        {L"C:\\Vorn", L"C:\\Program Files", false},
        {L"D:\\Program Files\\Vorn", L"C:\\Program Files", false},
        {L"C:\\Vorn", L"", false},
        {L"C:\\Vorn", L"\\", false},
    };
    for (const bool invariantLocale : {true, false}) {
        StandInHasInvariantLocale = invariantLocale;
        for (const auto &row : rows) {
            SCOPED_TRACE(invariantLocale ? "invariant locale" : "no invariant locale");
            EXPECT_EQ(row.below, IsAtOrBelow(row.path, row.folder))
                << std::wstring(row.path).size() << " below " << std::wstring(row.folder).size();
        }
    }
    StandInHasInvariantLocale = true;
}

// A folder the links go into: a directory of its own, or a reparse point
// that is the folder itself (a synchronised Desktop's cloud files), never a
// name surrogate that would put them somewhere else. Wine shows no reparse
// points, so the decision is tested here, on the tags Windows defines.
TEST(OpenedName, FolderForLinks)
{
    constexpr DWORD kDirectory = FILE_ATTRIBUTE_DIRECTORY;
    constexpr DWORD kReparseDirectory = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    const struct {
        const char *what;
        DWORD attributes;
        DWORD tag;
        bool ofItsOwn;
    } rows[] = {
        {"a plain directory", kDirectory, 0, true},
        {"a plain directory with a stale tag: no reparse point, no tag read", kDirectory, 0xA0000003, true},
        {"a junction (IO_REPARSE_TAG_MOUNT_POINT)", kReparseDirectory, 0xA0000003, false},
        {"a symbolic link (IO_REPARSE_TAG_SYMLINK)", kReparseDirectory, 0xA000000C, false},
        {"a WSL symbolic link (IO_REPARSE_TAG_LX_SYMLINK)", kReparseDirectory, 0xA000001D, false},
        {"a global reparse point (IO_REPARSE_TAG_GLOBAL_REPARSE)", kReparseDirectory, 0xA0000019, false},
        {"an unknown name surrogate", kReparseDirectory, 0x20000000, false},
        {"cloud files (IO_REPARSE_TAG_CLOUD)", kReparseDirectory, 0x9000001A, true},
        {"cloud files, a sync provider's own kind (IO_REPARSE_TAG_CLOUD_3)", kReparseDirectory, 0x9000301A, true},
        {"cloud files (IO_REPARSE_TAG_CLOUD_F)", kReparseDirectory, 0x9000F01A, true},
        {"OneDrive (IO_REPARSE_TAG_ONEDRIVE)", kReparseDirectory, 0x80000021, true},
        {"a projected file system (IO_REPARSE_TAG_PROJFS)", kReparseDirectory, 0x9000001C, true},
        {"deduplication (IO_REPARSE_TAG_DEDUP)", kReparseDirectory, 0x80000013, true},
        {"storage sync (IO_REPARSE_TAG_STORAGE_SYNC)", kReparseDirectory, 0x8000001E, true},
        {"a file, not a directory", FILE_ATTRIBUTE_ARCHIVE, 0, false},
        {"a cloud file, not a directory", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, 0x9000001A, false},
        {"nothing there (INVALID_FILE_ATTRIBUTES)", INVALID_FILE_ATTRIBUTES, 0, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.ofItsOwn, IsFolderOfItsOwn(row.attributes, row.tag));
    }
}

}  // namespace
