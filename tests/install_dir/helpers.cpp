#include "install_dir/helpers.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vorn_test {

ProgramFilesDirKeeper::ProgramFilesDirKeeper()
    : saved_(TestRegRead(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "ProgramFilesDir"))
{
}

ProgramFilesDirKeeper::~ProgramFilesDirKeeper()
{
    if (saved_.found)
        EXPECT_TRUE(TestRegWrite(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "ProgramFilesDir", saved_.type,
                                       saved_.data.data(), static_cast<DWORD>(saved_.data.size())))
            << "cannot restore ProgramFilesDir";
    else
        EXPECT_TRUE(TestRegDeleteValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "ProgramFilesDir"));
}

namespace {

void DescribeTree(const std::string &path, std::string *out)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        *out += path + ": absent\n";
        return;
    }
    char line[128];
    std::snprintf(line, sizeof line, ": attributes %lx size %lu written %lx%08lx\n",
                  static_cast<unsigned long>(data.dwFileAttributes), static_cast<unsigned long>(data.nFileSizeLow),
                  static_cast<unsigned long>(data.ftLastWriteTime.dwHighDateTime),
                  static_cast<unsigned long>(data.ftLastWriteTime.dwLowDateTime));
    const bool directory = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // A directory's own write time changes with what is in it, which is listed anyway.
    *out += path + (directory ? std::string(": directory\n") : std::string(line));
    if (!directory)
        return;
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(JoinPath(path, "*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (std::strcmp(entry.cFileName, ".") && std::strcmp(entry.cFileName, ".."))
                names.push_back(entry.cFileName);
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        DescribeTree(JoinPath(path, name), out);
}

std::string DescribeValue(HKEY root, const std::string &key, const std::string &name)
{
    const TestRegValue value = TestRegRead(root, key, name);
    if (!value.found)
        return "absent";
    return std::to_string(value.type) + ":" + std::string(value.data.begin(), value.data.end());
}

}  // namespace

std::string MachineSnapshot(const std::vector<std::string> &directories)
{
    std::string out;
    for (const char *key : kClassesKeys)
        out += std::string("HKCR\\") + key + (TestRegKeyExists(HKEY_CLASSES_ROOT, key) ? ": key\n" : ": absent\n");
    out += std::string("server: ") + DescribeValue(HKEY_CLASSES_ROOT, kInProcServerKey, "") + "\n";
    out += "approved: " +
           DescribeValue(HKEY_LOCAL_MACHINE, kApprovedKey, kShellExtensionClsid) +
           "\n";
    out += "options: " + DescribeValue(HKEY_CURRENT_USER, kOptionsKey, "options") + "\n";
    out += "pending: " + DescribeValue(HKEY_LOCAL_MACHINE, kSessionManagerKey, "PendingFileRenameOperations") + "\n";
    std::vector<std::string> paths = directories;
    paths.push_back(kDefaultInstallDir);
    paths.push_back("C:\\windows\\wininit.ini");
    paths.push_back(JoinPath(DesktopDirectory(), "Vorn.lnk"));
    paths.push_back(JoinPath(ProgramsDirectory(), "Vorn"));
    for (const std::string &path : paths)
        DescribeTree(path, &out);
    return out;
}

HWND OwnerOf(HWND window) { return GetWindow(window, GW_OWNER); }

std::string PathOfLength(const std::string &base, size_t length)
{
    std::string path = base;
    char letter = 'a';
    while (path.size() < length) {
        const size_t room = length - path.size();
        if (room == 1) {
            path += letter;  // one more letter on the last level
            break;
        }
        // Levels of up to 40 letters.
        path += '\\';
        path.append(room - 1 > 40 ? 40 : room - 1, letter);
        letter = letter == 'z' ? 'a' : letter + 1;
    }
    if (path.size() != length)
        ADD_FAILURE() << "cannot form a path of " << length << " characters below " << base;
    return path;
}

bool MakeDirectories(const std::string &path)
{
    for (size_t at = 3; at < path.size(); ++at)
        if (path[at] == '\\')
            CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
    return IsDirectory(path);
}

namespace {

// A block of memory in another process, for the tree view's messages that carry pointers.
class RemoteBlock {
public:
    RemoteBlock(HWND window, SIZE_T size)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_)
            base_ = static_cast<char *>(VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    }
    ~RemoteBlock()
    {
        if (base_)
            VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
        if (process_)
            CloseHandle(process_);
    }
    RemoteBlock(const RemoteBlock &) = delete;
    RemoteBlock &operator=(const RemoteBlock &) = delete;

    bool IsValid() const { return base_ != nullptr; }
    char *At(size_t offset) const { return base_ + offset; }
    bool Write(size_t offset, const void *data, SIZE_T size) const
    {
        SIZE_T done = 0;
        return WriteProcessMemory(process_, base_ + offset, data, size, &done) && done == size;
    }
    bool Read(size_t offset, void *data, SIZE_T size) const
    {
        SIZE_T done = 0;
        return ReadProcessMemory(process_, base_ + offset, data, size, &done) && done == size;
    }

private:
    HANDLE process_ = nullptr;
    char *base_ = nullptr;
};

std::string ItemText(HWND tree, HTREEITEM item, const RemoteBlock &remote)
{
    constexpr size_t kTextOffset = 512;
    char text[260] = {};
    TVITEMA query = {};
    query.mask = TVIF_TEXT;
    query.hItem = item;
    query.pszText = remote.At(kTextOffset);
    query.cchTextMax = sizeof text - 1;
    if (!remote.Write(0, &query, sizeof query) || !remote.Write(kTextOffset, text, sizeof text))
        return std::string();
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.At(0)));
    remote.Read(kTextOffset, text, sizeof text - 1);
    const char *shown = text;
    while (*shown == ' ')
        ++shown;
    return shown;
}

}  // namespace

::testing::AssertionResult SelectInFolderTree(HWND browser, const std::vector<std::string> &items)
{
    HWND tree = FindWindowExA(browser, nullptr, "SysTreeView32", nullptr);
    if (!tree)
        return ::testing::AssertionFailure() << "the folder browser has no tree view";
    RemoteBlock remote(tree, 4096);
    if (!remote.IsValid())
        return ::testing::AssertionFailure() << "cannot reach the browser's memory (error " << GetLastError() << ")";
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    HTREEITEM found = nullptr;
    for (size_t level = 0; level < items.size(); ++level) {
        std::string seen;
        for (found = nullptr; item && !found;
             item = reinterpret_cast<HTREEITEM>(
                 SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
            const std::string text = ItemText(tree, item, remote);
            if (text == items[level])
                found = item;
            else
                seen += " \"" + text + "\"";
        }
        if (!found)
            return ::testing::AssertionFailure() << "no item \"" << items[level] << "\" at level " << level
                                                 << " of the folder tree; there are:" << seen;
        if (level + 1 < items.size()) {
            // The first expansion fills in the children.
            SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(found));
            item = reinterpret_cast<HTREEITEM>(
                SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(found)));
        }
    }
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(found));
    return ::testing::AssertionSuccess();
}

}  // namespace vorn_test
