// The registry, as tests read and prepare it. The helpers are named TestReg...
// so that they never meet the installer's own registry functions.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vorn_test {

struct TestRegValue {
    bool found = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    std::string AsString() const;  // REG_SZ/REG_EXPAND_SZ text without the terminating NUL
    DWORD AsDword() const;         // REG_DWORD value (0 if not 4 bytes)
};
TestRegValue TestRegRead(HKEY root, const std::string &subKey, const std::string &name);  // "" = default
bool TestRegKeyExists(HKEY root, const std::string &subKey);
bool TestRegWriteString(HKEY root, const std::string &subKey, const std::string &name, const std::string &text);
bool TestRegWrite(HKEY root, const std::string &subKey, const std::string &name, DWORD type,
                        const void *data, DWORD size);  // creates the key if needed
bool TestRegDeleteValue(HKEY root, const std::string &subKey, const std::string &name);  // true if gone
// Deletes a key and all below it; true if gone. A symbolic link is deleted as the link, never followed.
bool TestRegDeleteTree(HKEY root, const std::string &subKey);
// Creates HKLM\<subKey> as a volatile symbolic link to HKLM\<target> (which need not exist); true on success.
bool TestRegCreateLink(const std::string &subKey, const std::string &target);
bool TestRegIsLink(HKEY root, const std::string &subKey);      // the key itself is a symbolic link
// Registers `dllPath` as the shell extension's server (InProcServer32), as an earlier installation leaves it.
bool TestRegSetShellExtensionServer(const std::string &dllPath);

// The strings of a REG_MULTI_SZ value, such as PendingFileRenameOperations (empty strings left out).
std::vector<std::string> MultiStrings(const TestRegValue &value);

}  // namespace vorn_test
