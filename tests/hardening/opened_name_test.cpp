// The judgement of a name opened for writing, from the facts of its handle,
// natively with the sanitizers: the cases Wine cannot make (it shows no
// reparse points, and resolves no junction to another place) and the final
// path comparison, with the mismatches it must reject.
#include <gtest/gtest.h>

#include "base/opened_name.h"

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
    const char *const folder = "\\Device\\HarddiskVolume3\\Program Files\\Vorn";
    const struct {
        const char *what;
        const char *finalPath;
        const char *folderFinalPath;
        const char *name;
        bool inFolder;
    } rows[] = {
        {"the file in its folder", "\\Device\\HarddiskVolume3\\Program Files\\Vorn\\VornGui.txt", folder,
         "VornGui.txt", true},
        {"the name stored in another case (an older file of the same name)",
         "\\Device\\HarddiskVolume3\\Program Files\\Vorn\\VORNGUI.TXT", folder, "VornGui.txt", true},
        {"a folder at the root of its volume, whose final path ends in a backslash", "\\\\?\\C:\\VornGui.txt",
         "\\\\?\\C:\\", "VornGui.txt", true},
        {"a folder on a network share", "\\\\?\\UNC\\server\\share\\Vorn\\~vorndll.new",
         "\\\\?\\UNC\\server\\share\\Vorn", "~vorndll.new", true},
        {"a volume without a drive, named by its device", "\\Device\\HarddiskVolume7\\Vorn\\vorn_pak.dll",
         "\\Device\\HarddiskVolume7\\Vorn", "vorn_pak.dll", true},
        // The controls: where the handle's final path leads out of the folder or to another name.
        {"the control: a link to a system file", "\\Device\\HarddiskVolume3\\Windows\\System32\\ntdll.dll", folder,
         "VornGui.txt", false},
        {"a file of the same name in another folder", "\\Device\\HarddiskVolume3\\Windows\\VornGui.txt", folder,
         "VornGui.txt", false},
        {"the folder in the other form: both sides must be resolved alike",
         "\\\\?\\C:\\Program Files\\Vorn\\VornGui.txt", folder, "VornGui.txt", false},
        {"another volume", "\\Device\\HarddiskVolume4\\Program Files\\Vorn\\VornGui.txt", folder, "VornGui.txt",
         false},
        {"a folder whose name begins with the folder's",
         "\\Device\\HarddiskVolume3\\Program Files\\Vorn2\\VornGui.txt", folder, "VornGui.txt", false},
        {"a subfolder", "\\Device\\HarddiskVolume3\\Program Files\\Vorn\\sub\\VornGui.txt", folder, "VornGui.txt",
         false},
        {"the folder in another case: another directory where cases count",
         "\\Device\\HarddiskVolume3\\Program Files\\vorn\\VornGui.txt", folder, "VornGui.txt", false},
        {"another name in the folder (reached through a short name)",
         "\\Device\\HarddiskVolume3\\Program Files\\Vorn\\VornGui.txt.bak", folder, "VornGui.txt", false},
        {"a name that is only the beginning of the final one",
         "\\Device\\HarddiskVolume3\\Program Files\\Vorn\\VornGui.txtx", folder, "VornGui.txt", false},
        {"two backslashes", "\\Device\\HarddiskVolume3\\Program Files\\Vorn\\\\VornGui.txt", folder, "VornGui.txt",
         false},
        {"the folder itself", folder, folder, "VornGui.txt", false},
        {"a final path shorter than the folder's", "\\Device\\HarddiskVolume3", folder, "VornGui.txt", false},
        {"an empty final path", "", folder, "VornGui.txt", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.inFolder, IsFolderFollowedByName(row.finalPath, row.folderFinalPath, row.name));
    }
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
