// Where things are in the Wine session the tests run in: the built installer
// and product files (reached through Z:), the shell's folders, the host's
// paths and drives mapped to them.
#pragma once

#include <string>

namespace vorn_test {

std::string SetupExePath();                            // the built installer, "Z:\\...\\vorn-2.9-setup.exe"
std::string ProductFilePath(const std::string &name);  // the expected copy of a product file (build's product dir)

// Special folders, as the installer sees them: the running account's own, and the ones every user sees (a
// machine-wide installation's links go there on the NT family).
std::string DesktopDirectory();                        // CSIDL_DESKTOPDIRECTORY
std::string ProgramsDirectory();                       // CSIDL_PROGRAMS (Start Menu\\Programs)
std::string CommonDesktopDirectory();                  // CSIDL_COMMON_DESKTOPDIRECTORY
std::string CommonProgramsDirectory();                 // CSIDL_COMMON_PROGRAMS

// Wine's settings for the installer's executable alone, e.g. its value "Version" ("win98", "win10", ...):
// the Windows version that Wine reports to the installer and to nothing else.
constexpr const char *kInstallerAppDefaultsKey = "Software\\Wine\\AppDefaults\\vorn-2.9-setup.exe";

// What the system does at the next boot: "wineboot -r" carries out the pending moves and wininit.ini.
// Fails the test (fatally) when wineboot does not end with 0.
void RebootWine();

// The host's path of a Windows path ("" outside Wine or when it has none).
std::string HostPath(const std::string &windowsPath);

// Maps a free drive letter (R: to Y:) to a directory of the host through Wine's mount manager, so that an
// installation can go to the root of a drive; unmaps it when destroyed. Fails the test when it cannot.
class MappedDrive {
public:
    explicit MappedDrive(const std::string &directory);
    ~MappedDrive();
    MappedDrive(const MappedDrive &) = delete;
    MappedDrive &operator=(const MappedDrive &) = delete;

    bool IsMapped() const { return letter_ != 0; }
    std::string Root() const { return std::string(1, letter_) + ":\\"; }

private:
    bool Define(const char *hostPath) const;  // maps (hostPath) or unmaps (nullptr) the letter

    char letter_ = 0;
};

}  // namespace vorn_test
