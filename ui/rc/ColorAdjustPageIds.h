// The Colour Adjust page: template and control ids, read by the .rc, the code and
// the tests. Plain #defines, which the resource compiler reads too.
#pragma once

#define IDD_COLOR_ADJUST               127

// Control ids are unique only within their dialog: 1108 is a spin control here and the red ramp in
// the Fine Adjust dialog.
#define IDC_COLOR_ADJUST               1091
#define IDC_COLOR_GAMMA_GROUP          1023
#define IDC_COLOR_GAMMA_LOW            1036
#define IDC_COLOR_GAMMA_HIGH           1039
#define IDC_COLOR_GAMMA_SAME           1141
#define IDC_COLOR_GAMMA_R_LABEL        1026
// Track, edit and spin are consecutive within a colour, but red starts at 1151, green at 1127 and
// blue at 1130, so no fixed step leads from one colour to the next.
#define IDC_COLOR_GAMMA_R_TRACK        1151
#define IDC_COLOR_GAMMA_R_EDIT         1152
#define IDC_COLOR_GAMMA_R_SPIN         1153
#define IDC_COLOR_GAMMA_G_LABEL        1027
#define IDC_COLOR_GAMMA_G_TRACK        1127
#define IDC_COLOR_GAMMA_G_EDIT         1128
#define IDC_COLOR_GAMMA_G_SPIN         1129
#define IDC_COLOR_GAMMA_B_LABEL        1028
#define IDC_COLOR_GAMMA_B_TRACK        1130
#define IDC_COLOR_GAMMA_B_EDIT         1131
#define IDC_COLOR_GAMMA_B_SPIN         1132
#define IDC_COLOR_BRIGHTNESS_GROUP     1024
#define IDC_COLOR_BRIGHTNESS_LOW       1038
#define IDC_COLOR_BRIGHTNESS_HIGH      1040
#define IDC_COLOR_BRIGHTNESS_SAME      1142
#define IDC_COLOR_BRIGHTNESS_R_LABEL   1029
#define IDC_COLOR_BRIGHTNESS_R_TRACK   1148
#define IDC_COLOR_BRIGHTNESS_R_EDIT    1149
#define IDC_COLOR_BRIGHTNESS_R_SPIN    1150
#define IDC_COLOR_BRIGHTNESS_G_LABEL   1030
// Green and blue do not follow red's consecutive ids: the edit is the track minus 7 and the spin
// the edit minus 10, as in 1125, 1118, 1108.
#define IDC_COLOR_BRIGHTNESS_G_TRACK   1125
#define IDC_COLOR_BRIGHTNESS_G_EDIT    1118
#define IDC_COLOR_BRIGHTNESS_G_SPIN    1108
#define IDC_COLOR_BRIGHTNESS_B_LABEL   1031
#define IDC_COLOR_BRIGHTNESS_B_TRACK   1126
#define IDC_COLOR_BRIGHTNESS_B_EDIT    1119
#define IDC_COLOR_BRIGHTNESS_B_SPIN    1109
#define IDC_COLOR_CONTRAST_GROUP       1025
#define IDC_COLOR_CONTRAST_LOW         1037
#define IDC_COLOR_CONTRAST_HIGH        1041
// The three SAME ids do not follow the group order: contrast has 1140, gamma 1141, brightness
// 1142.
#define IDC_COLOR_CONTRAST_SAME        1140
#define IDC_COLOR_CONTRAST_R_LABEL     1032
// Here each part steps by one per colour, with edit and spin 10 and 20 below the track: red 1122,
// 1112, 1102 and blue 1124, 1114, 1104.
#define IDC_COLOR_CONTRAST_R_TRACK     1122
#define IDC_COLOR_CONTRAST_R_EDIT      1112
#define IDC_COLOR_CONTRAST_R_SPIN      1102
#define IDC_COLOR_CONTRAST_G_LABEL     1033
#define IDC_COLOR_CONTRAST_G_TRACK     1123
#define IDC_COLOR_CONTRAST_G_EDIT      1113
#define IDC_COLOR_CONTRAST_G_SPIN      1103
#define IDC_COLOR_CONTRAST_B_LABEL     1034
#define IDC_COLOR_CONTRAST_B_TRACK     1124
#define IDC_COLOR_CONTRAST_B_EDIT      1114
#define IDC_COLOR_CONTRAST_B_SPIN      1104
#define IDC_COLOR_FINE_ADJUST          1076
#define IDC_COLOR_DEFAULTS             1077
#define IDC_COLOR_LOAD                 1078
#define IDC_COLOR_SAVE                 1079
// Hidden frames, the places of the ramps the page draws.
#define IDC_COLOR_RAMP_RED             1095
// Red is 1095, so red plus 1 does not reach green, unlike the consecutive ramp ids of the Fine
// Adjust dialog.
#define IDC_COLOR_RAMP_GREEN           1105
#define IDC_COLOR_RAMP_BLUE            1106
#define IDC_COLOR_RAMP_GREY            1107
