#include "support/snapshot.h"

#include <windows.h>

#include <cstdio>

#include "support/files.h"
#include "support/installer_facts.h"
#include "support/registry.h"
#include "support/wine_host.h"

namespace vorn_test {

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
    for (const std::string &name : DirectoryEntries(path))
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

std::string MachineWideSnapshot(const std::vector<std::string> &directories)
{
    std::string out;
    for (const char *key : kClassesKeys)
        out += std::string("HKCR\\") + key + (TestRegKeyExists(HKEY_CLASSES_ROOT, key) ? ": key\n" : ": absent\n");
    out += std::string("server: ") + DescribeValue(HKEY_CLASSES_ROOT, kInProcServerKey, "") + "\n";
    out += "approved: " + DescribeValue(HKEY_LOCAL_MACHINE, kApprovedKey, kShellExtensionClsid) + "\n";
    out += std::string("Apps & Features entry: ") +
           (TestRegKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey) ? "key\n" : "absent\n");
    out += "pending: " + DescribeValue(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames) + "\n";
    std::vector<std::string> paths = directories;
    paths.push_back(kDefaultInstallDir);
    paths.push_back(kWininit);
    paths.push_back(JoinPath(CommonDesktopDirectory(), "Vorn.lnk"));
    paths.push_back(JoinPath(CommonProgramsDirectory(), "Vorn"));
    for (const std::string &path : paths)
        DescribeTree(path, &out);
    return out;
}

std::string MachineSnapshot(const std::vector<std::string> &directories)
{
    std::string out = MachineWideSnapshot(directories);
    out += "options: " + DescribeValue(HKEY_CURRENT_USER, kOptionsKey, "options") + "\n";
    DescribeTree(JoinPath(DesktopDirectory(), "Vorn.lnk"), &out);
    DescribeTree(JoinPath(ProgramsDirectory(), "Vorn"), &out);
    return out;
}

}  // namespace vorn_test
