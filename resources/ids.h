// Resource and control identifiers shared by the .rc file and the code.
#pragma once

#define IDD_INSTALL_DIR 102
#define IDI_SETUP 103
#define IDD_FINISH 104

// Install-directory dialog.
#define IDC_DIRECTORY 1000
#define IDC_BROWSE 1001

// Finish dialog.
#define IDC_START_MENU 1000
#define IDC_DESKTOP 1001
#define IDC_VIEW_README 1002
