// The system's list of running processes, for tests and for the small
// programs that stand in for others beside them (it needs neither googletest
// nor the rest of the support).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vorn_test {

// One running process.
struct ListedProcess {
    DWORD id;
    DWORD parentId;       // the process that started it (it may have ended since)
    std::string exeName;  // its executable's file name, e.g. "explorer.exe"
};

// The processes running now; false when the system cannot list them.
bool ListProcesses(std::vector<ListedProcess> *processes);

// The id of a running process whose executable's file name is `exeName` (compared without regard to case); 0 when
// there is none. `listed`, when given, says whether the processes could be listed at all: without a list, 0 says
// nothing.
DWORD ProcessIdByName(const std::string &exeName, bool *listed = nullptr);

// The id of the process that started process `id`; 0 when it is not known.
DWORD ParentProcessId(DWORD id);

}  // namespace vorn_test
