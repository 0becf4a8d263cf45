// The Options page: template and control ids, read by the .rc, the code and
// the tests. Plain #defines, which the resource compiler reads too.
#pragma once

#define IDD_OPTIONS                    120

#define IDC_OPTIONS_DENSITY_LABEL      1023
#define IDC_OPTIONS_DENSITY            1006
#define IDC_OPTIONS_SHARPNESS_LABEL    1024
#define IDC_OPTIONS_SHARPNESS          1000
#define IDC_OPTIONS_DEFAULTS           1055
