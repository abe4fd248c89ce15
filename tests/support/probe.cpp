#include "support/probe.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/registry.h"
#include "support/wine_host.h"

namespace vorn_test {

namespace {

constexpr const char *kInstallerName = "vorn-2.9-setup.exe";

std::string AppDefaultsKey()
{
    return std::string("Software\\Wine\\AppDefaults\\") + kInstallerName;
}

}  // namespace

std::string PlaceProbedInstaller(const std::string &folder, const std::string &record)
{
    const std::string exe = JoinPath(folder, kInstallerName);
    if (!IsDirectory(folder)) {
        EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        EXPECT_TRUE(CopyFileA(SetupExePath().c_str(), exe.c_str(), FALSE));
        EXPECT_TRUE(CopyFileA(VORN_INSTALLER_PROBE_DLL, JoinPath(folder, "version.dll").c_str(), FALSE));
        EXPECT_TRUE(TestRegWriteString(HKEY_CURRENT_USER, AppDefaultsKey() + "\\DllOverrides", "version",
                                       "native,builtin"));
    }
    SetEnvironmentVariableA("VORN_PROBE_RECORD", record.c_str());
    return exe;
}

void ForgetProbe()
{
    for (const char *name : kProbeSettings)
        SetEnvironmentVariableA(name, nullptr);
    TestRegDeleteValue(HKEY_CURRENT_USER, AppDefaultsKey() + "\\DllOverrides", "version");
    RegDeleteKeyA(HKEY_CURRENT_USER, (AppDefaultsKey() + "\\DllOverrides").c_str());
}

}  // namespace vorn_test
