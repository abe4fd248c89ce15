#include "installer/state.h"

char InstallDir[MAX_PATH];
Version InstalledVersion;
CommandLine Options;
