#include "support/process_list.h"

#include <tlhelp32.h>

namespace vorn_test {

bool ListProcesses(std::vector<ListedProcess> *processes)
{
    processes->clear();
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        processes->push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
    CloseHandle(snapshot);
    return true;
}

DWORD ProcessIdByName(const std::string &exeName, bool *listed)
{
    std::vector<ListedProcess> processes;
    const bool ok = ListProcesses(&processes);
    if (listed)
        *listed = ok;
    for (const ListedProcess &process : processes)
        if (lstrcmpiA(process.exeName.c_str(), exeName.c_str()) == 0)
            return process.id;
    return 0;
}

DWORD ParentProcessId(DWORD id)
{
    std::vector<ListedProcess> processes;
    ListProcesses(&processes);
    for (const ListedProcess &process : processes)
        if (process.id == id)
            return process.parentId;
    return 0;
}

}  // namespace vorn_test
