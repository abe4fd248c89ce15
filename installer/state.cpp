// The installer's state that lives for the whole process.
#include "installer/state.h"

char InstallDir[MAX_PATH];
Version InstalledVersion;
CommandLine Options;
