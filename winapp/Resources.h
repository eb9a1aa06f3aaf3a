// The identifiers of zelbrin.exe's resources: its icon, Form1's menu and the menu's commands, named
// after the menu controls, and the View menu's shortcuts. Shared by the resource script and the
// window.
#pragma once

#define IDI_ZELBRIN 1
#define IDR_FORM1_MENU 100
#define IDM_OPEN 1001           // mnuOpen
#define IDM_EXIT 1002           // mnuExit
#define IDM_ABOUT 1003          // mnuAbout
#define IDM_ZOOM_IN 1004        // mnuZoomIn
#define IDM_ZOOM_OUT 1005       // mnuZoomOut
#define IDM_ACTUAL_SIZE 1006    // mnuActualSize
#define IDM_FIT_IN_WINDOW 1007  // mnuFitInWindow
#define IDM_PLAIN_LAYERS 1008   // mnuPlainLayers
#define IDR_FORM1_ACCELERATORS 200
