// The identifiers of zelbrin.exe's resources: its icon, Form1's menu and the menu's commands, named
// after the menu controls. Shared by the resource script and the window.
#pragma once

#define IDI_ZELBRIN 1
#define IDR_FORM1_MENU 100
#define IDM_OPEN 1001          // mnuOpen
#define IDM_EXIT 1002          // mnuExit
#define IDM_ABOUT 1003         // mnuAbout
#define IDM_PLAIN_LAYERS 1004  // mnuPlainLayers
