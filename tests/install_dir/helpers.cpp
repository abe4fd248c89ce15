#include "install_dir/helpers.h"

#include <commctrl.h>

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
    for (const size_t at : SeparatorsOf(path))
        if (at >= 3)  // after "C:\\"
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
