// The Paper page: template and control ids, read by the .rc, the code and
// the tests. Plain #defines, which the resource compiler reads too.
#pragma once

#define IDD_PAPER                      110

#define IDC_PAPER_SIZE_LABEL           1015
#define IDC_PAPER_LIST                 1000
#define IDC_PAPER_PIXELS_LABEL         1020
// A format filled with the paper's printable dots.
#define IDC_PAPER_PRINTABLE_SIZE       1039
#define IDC_PAPER_RESOLUTION_LABEL     1021
#define IDC_PAPER_RESOLUTION           1022
#define IDC_PAPER_ORIENTATION_LABEL    1018
#define IDC_PAPER_PORTRAIT             1001
#define IDC_PAPER_LANDSCAPE            1002
#define IDC_PAPER_COPIES_LABEL         1016
#define IDC_PAPER_COPIES               1004
#define IDC_PAPER_COPIES_SPIN          1009
#define IDC_PAPER_SCALE_LABEL          1017
#define IDC_PAPER_SCALE                1005
#define IDC_PAPER_SCALE_SPIN           1008
#define IDC_PAPER_PERCENT              1019
// A format filled with the copies limit.
#define IDC_PAPER_COPIES_RANGE         1038
#define IDC_PAPER_SCALE_RANGE          1025
#define IDC_PAPER_ABOUT                1003
