#include "support/registry.h"

#include "support/installer_facts.h"

namespace vorn_test {

// ------------------------------------------------------------------ registry

std::string TestRegValue::AsString() const
{
    std::string text(data.begin(), data.end());
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

DWORD TestRegValue::AsDword() const
{
    if (data.size() != 4)
        return 0;
    return static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 | static_cast<DWORD>(data[2]) << 16 |
           static_cast<DWORD>(data[3]) << 24;
}

TestRegValue TestRegRead(HKEY root, const std::string &subKey, const std::string &name)
{
    TestRegValue value;
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        if (RegQueryValueExA(key, name.c_str(), nullptr, &value.type, value.data.data(), &size) == ERROR_SUCCESS) {
            value.data.resize(size);
            value.found = true;
        }
    }
    RegCloseKey(key);
    if (!value.found)
        value = TestRegValue();
    return value;
}

bool TestRegKeyExists(HKEY root, const std::string &subKey)
{
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool TestRegWrite(HKEY root, const std::string &subKey, const std::string &name, DWORD type, const void *data,
                        DWORD size)
{
    HKEY key;
    if (RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool TestRegWriteString(HKEY root, const std::string &subKey, const std::string &name, const std::string &text)
{
    return TestRegWrite(root, subKey, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

bool TestRegDeleteValue(HKEY root, const std::string &subKey, const std::string &name)
{
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return true;
    const LONG result = RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool TestRegSetShellExtensionServer(const std::string &dllPath)
{
    const std::string serverKey = std::string("CLSID\\") + kShellExtensionClsid + "\\InProcServer32";
    return TestRegWriteString(HKEY_CLASSES_ROOT, serverKey, "", dllPath);
}

std::vector<std::string> MultiStrings(const TestRegValue &value)
{
    std::vector<std::string> strings;
    std::string current;
    for (BYTE b : value.data) {
        if (b) {
            current += static_cast<char>(b);
        } else if (!current.empty()) {
            strings.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        strings.push_back(current);
    return strings;
}

namespace {

constexpr DWORD kOpenLink = 0x00000008;  // REG_OPTION_OPEN_LINK

// Opens `subKey` itself, also when it is a symbolic link.
bool OpenLinkKey(HKEY root, const std::string &subKey, REGSAM access, HKEY *key)
{
    return RegOpenKeyExA(root, subKey.c_str(), kOpenLink, access, key) == ERROR_SUCCESS;
}

}  // namespace

bool TestRegCreateLink(const std::string &subKey, const std::string &target)
{
    HKEY key;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    // The target as the kernel names it, UTF-16 without a terminating NUL.
    const std::string ntPath = "\\REGISTRY\\MACHINE\\" + target;
    const std::wstring wide(ntPath.begin(), ntPath.end());
    const LONG set = RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE *>(wide.data()),
                                    static_cast<DWORD>(wide.size() * sizeof(wchar_t)));
    RegCloseKey(key);
    return disposition == REG_CREATED_NEW_KEY && set == ERROR_SUCCESS;
}

bool TestRegIsLink(HKEY root, const std::string &subKey)
{
    HKEY key;
    if (!OpenLinkKey(root, subKey, KEY_READ, &key))
        return false;
    DWORD type = REG_NONE;
    const bool link = RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
                      type == REG_LINK;
    RegCloseKey(key);
    return link;
}

bool TestRegDeleteTree(HKEY root, const std::string &subKey)
{
    // A link goes as the link itself, never what it points to.
    if (TestRegIsLink(root, subKey)) {
        using NtDeleteKeyFn = LONG(WINAPI *)(HANDLE);
        const auto ntDeleteKey = reinterpret_cast<NtDeleteKeyFn>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
        HKEY link;
        if (ntDeleteKey && OpenLinkKey(root, subKey, DELETE | KEY_READ, &link)) {
            ntDeleteKey(link);
            RegCloseKey(link);
        }
        return !TestRegIsLink(root, subKey) && !TestRegKeyExists(root, subKey);
    }
    HKEY key;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return !TestRegKeyExists(root, subKey);
    std::vector<std::string> children;
    char name[512];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.push_back(name);
    }
    RegCloseKey(key);
    for (const std::string &child : children)
        TestRegDeleteTree(root, subKey + "\\" + child);
    RegDeleteKeyA(root, subKey.c_str());
    return !TestRegKeyExists(root, subKey);
}

}  // namespace vorn_test
