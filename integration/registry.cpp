#include "integration/registry.h"

#include "base/text.h"

int ReadRegistryValue(HKEY root, const char *subKey, const char *valueName, void *buffer, DWORD size)
{
    HKEY key;
    if (RegOpenKeyA(root, subKey, &key) != ERROR_SUCCESS)
        return 0;
    DWORD type;
    const LONG result =
        RegQueryValueExA(key, valueName, nullptr, &type, static_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 1 : 0;
}

int WriteRegistryString(HKEY root, const char *subKey, const char *valueName, const char *text)
{
    HKEY key;
    if (RegOpenKeyA(root, subKey, &key) != ERROR_SUCCESS) {
        DWORD disposition;
        if (RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition) != ERROR_SUCCESS)
            return 0;
    }
    const LONG result = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(text),
                                       static_cast<DWORD>(TextLength(text) + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 1 : 0;
}

// RegDeleteKeyA removes a key with subkeys on Windows 9x but refuses on NT,
// so the subkeys go first, depth first, on every system.
static void DeleteSubkeys(HKEY key)
{
    char name[MAX_PATH];
    DWORD index = 0;
    while (RegEnumKeyA(key, index, name, sizeof name) == ERROR_SUCCESS) {
        HKEY child;
        bool deleted = false;
        if (RegOpenKeyExA(key, name, 0, KEY_READ | KEY_WRITE, &child) == ERROR_SUCCESS) {
            DeleteSubkeys(child);
            RegCloseKey(child);
            deleted = RegDeleteKeyA(key, name) == ERROR_SUCCESS;
        }
        if (!deleted)
            ++index;  // leave it and go on with its siblings
    }
}

void DeleteRegistryTree(HKEY root, const char *subKey)
{
    HKEY key;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    DeleteSubkeys(key);
    RegCloseKey(key);
    RegDeleteKeyA(root, subKey);
}
