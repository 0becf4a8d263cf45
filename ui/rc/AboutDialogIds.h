// The About box: template and control ids, read by the .rc, the code and
// the tests. Plain #defines, which the resource compiler reads too.
#pragma once

#define IDD_ABOUT                      100

// The heading, a format filled with the system name.
#define IDC_ABOUT_HEADING              1029
// The version lines of zr80ui.dll, zr80rend.dll and the language monitor.
#define IDC_ABOUT_UI_VERSION           1016
#define IDC_ABOUT_RENDER_VERSION       1017
#define IDC_ABOUT_MONITOR_VERSION      1019
