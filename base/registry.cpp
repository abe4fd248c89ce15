// The registry calls every layer makes, each in one place, with a null
// root failing every one of them.
#include "base/registry.h"

#include "base/text.h"

HKEY OpenRegistryKey(HKEY root, const char *subKey, REGSAM access, DWORD options)
{
    HKEY key;
    if (!root || RegOpenKeyExA(root, subKey, options, access, &key) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

HKEY CreateRegistryKey(HKEY root, const char *subKey, REGSAM access)
{
    HKEY key;
    DWORD disposition;
    if (!root || RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                                 &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

void CloseRegistryKey(HKEY key)
{
    if (key)
        RegCloseKey(key);
}

bool ReadRegistryValue(HKEY root, const char *subKey, const char *valueName, DWORD *type, void *buffer,
                       DWORD *size)
{
    const HKEY key = subKey ? OpenRegistryKey(root, subKey, KEY_QUERY_VALUE) : root;
    if (!key)
        return false;
    const LONG read = RegQueryValueExA(key, valueName, nullptr, type, static_cast<BYTE *>(buffer), size);
    if (subKey)
        CloseRegistryKey(key);
    return read == ERROR_SUCCESS;
}

bool WriteRegistryValue(HKEY root, const char *subKey, const char *valueName, DWORD type, const void *data,
                        DWORD size)
{
    const HKEY key = CreateRegistryKey(root, subKey, KEY_SET_VALUE);
    if (!key)
        return false;
    const LONG written = RegSetValueExA(key, valueName, 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

bool WriteRegistryString(HKEY root, const char *subKey, const char *valueName, const char *text)
{
    return WriteRegistryValue(root, subKey, valueName, REG_SZ, text, static_cast<DWORD>(TextLength(text) + 1));
}
