// A look at the machine before and after a run: what an installation could
// change there, as text, so that a test can say "nothing changed" with one
// comparison and a failure shows the lines that differ.
#pragma once

#include <string>
#include <vector>

namespace vorn_test {

// The registry keys and values an installation writes (kClassesKeys, the shell extension's server, its approval,
// the Apps & Features entry, the options, the pending renames) and every file and directory, with size and write time, below the given
// directories, the default install directory, wininit.ini and the links' places.
std::string MachineSnapshot(const std::vector<std::string> &directories);

// The machine's part of MachineSnapshot alone, which an installation for the running account must leave as it
// is: HKLM's keys and values (HKCR under Wine is HKLM's classes alone), the links in the common folders, the
// default install directory, wininit.ini and the given directories.
std::string MachineWideSnapshot(const std::vector<std::string> &directories);

}  // namespace vorn_test
