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

bool TestRegDeleteTree(HKEY root, const std::string &subKey)
{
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
