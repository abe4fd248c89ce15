// File types, the shell extension's registration and the per-user options.
#pragma once

// Writes the registry entries of the installed product, using the current
// directory as the install directory; warns once if any write failed.
void RegisterShellIntegration();
