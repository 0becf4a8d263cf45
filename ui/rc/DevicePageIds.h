// The page of the printer sheet (it has no controls of its own): template and control ids, read by the .rc, the code and
// the tests. Plain #defines, which the resource compiler reads too.
#pragma once

#define IDD_DEVICE                     101
