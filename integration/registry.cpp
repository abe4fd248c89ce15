// Deleting a registry tree level by level without following a link.
#include "integration/registry.h"

#include "base/system.h"

#include "base/registry.h"

// The tree is walked without ever following a symbolic link: on NT a subkey
// may be a link to any other key (to itself, making an endless descent, or
// to a tree elsewhere that the elevated installer would otherwise empty).
// There each key is opened with REG_OPTION_OPEN_LINK, which gives the link
// key itself; a link is not descended into (it has no subkeys of its own),
// and every key is deleted through the handle that opened it, with
// NtDeleteKey: RegDeleteKeyA would open the name again, follow the link,
// and delete its target. Windows 9x has no links and no such option (its
// RegOpenKeyExA takes none); there RegDeleteKeyA deletes by name.
//
// RegDeleteKeyA removes a key with subkeys on Windows 9x but refuses on NT,
// so the subkeys go first, depth first, on every system.

constexpr DWORD kOpenLink = 0x00000008;  // REG_OPTION_OPEN_LINK
constexpr int kDeepestLevel = 32;        // the tree's own key is level 1; deeper keys stay

using NtDeleteKeyFn = LONG(WINAPI *)(HANDLE);

struct TreeDeletion {
    bool nt;
    NtDeleteKeyFn ntDeleteKey;  // nullptr on Windows 9x
};

static TreeDeletion PrepareTreeDeletion()
{
    TreeDeletion deletion = {!IsWindows9x(), nullptr};
    if (deletion.nt)
        deletion.ntDeleteKey = ResolveLoaded<NtDeleteKeyFn>("ntdll.dll", "NtDeleteKey");
    return deletion;
}

// Opens `name` below `parent` for deletion, a link as the link itself.
static bool OpenForDeletion(const TreeDeletion &deletion, HKEY parent, const char *name, HKEY *key)
{
    const DWORD options = deletion.nt ? kOpenLink : 0;
    const REGSAM access = KEY_READ | KEY_WRITE | (deletion.nt ? DELETE : 0);
    *key = OpenRegistryKey(parent, name, access, options);
    return *key != nullptr;
}

// Deletes `key`, opened as `name` below `parent`, once it has no subkeys;
// closes it in any case. True when it is gone.
static bool DeleteOpenedKey(const TreeDeletion &deletion, HKEY parent, const char *name, HKEY key)
{
    if (!deletion.nt) {
        CloseRegistryKey(key);
        return RegDeleteKeyA(parent, name) == ERROR_SUCCESS;
    }
    // Without NtDeleteKey there is no way to delete a key that cannot be
    // followed by name: it stays.
    const bool deleted = deletion.ntDeleteKey && deletion.ntDeleteKey(key) >= 0;
    CloseRegistryKey(key);
    return deleted;
}

// True when `key`, opened with REG_OPTION_OPEN_LINK, is a symbolic link: its
// target is in its value "SymbolicLinkValue" of type REG_LINK.
static bool IsLink(HKEY key)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    return ReadRegistryValue(key, nullptr, "SymbolicLinkValue", &type, nullptr, &size) && type == REG_LINK;
}

static void DeleteSubkeys(const TreeDeletion &deletion, HKEY key, int level)
{
    if (level >= kDeepestLevel)
        return;
    char name[MAX_PATH];
    DWORD index = 0;
    while (RegEnumKeyA(key, index, name, sizeof name) == ERROR_SUCCESS) {
        HKEY child;
        bool deleted = false;
        if (OpenForDeletion(deletion, key, name, &child)) {
            if (!deletion.nt || !IsLink(child))
                DeleteSubkeys(deletion, child, level + 1);
            deleted = DeleteOpenedKey(deletion, key, name, child);
        }
        if (!deleted)
            ++index;  // leave it and go on with its siblings
    }
}

void DeleteRegistryTree(HKEY root, const char *subKey)
{
    const TreeDeletion deletion = PrepareTreeDeletion();
    HKEY key;
    if (!OpenForDeletion(deletion, root, subKey, &key))
        return;
    if (!deletion.nt || !IsLink(key))
        DeleteSubkeys(deletion, key, 1);
    DeleteOpenedKey(deletion, root, subKey, key);
}
