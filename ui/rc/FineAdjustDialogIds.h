// The Fine Adjust curve editor: template and control ids, read by the .rc, the code and
// the tests. Plain #defines, which the resource compiler reads too.
#pragma once

#define IDD_FINE_ADJUST                125

#define IDC_FINE_FRAME                 1024
#define IDC_FINE_ADJUST                1013
// Hidden frame: the place of the graph the dialog draws.
#define IDC_FINE_GRAPH                 1027
#define IDC_FINE_EACH_COLOR            1014
#define IDC_FINE_CURVE_LIST            1018
#define IDC_FINE_INPUT_LABEL           1030
#define IDC_FINE_INPUT_LEVEL           1029
#define IDC_FINE_OUTPUT_LABEL          1031
#define IDC_FINE_OUTPUT_LEVEL          1028
#define IDC_FINE_DEFAULTS              1112
// Hidden frames, the places of the ramps: red, green, blue, grey, consecutive.
#define IDC_FINE_RAMP_RED              1108
#define IDC_FINE_RAMP_GREEN            1109
#define IDC_FINE_RAMP_BLUE             1110
#define IDC_FINE_RAMP_GREY             1111
// Never shown: the two mirror the curve's mode.
#define IDC_FINE_MULTI_POINT           1016
#define IDC_FINE_SINGLE_POINT          1017
