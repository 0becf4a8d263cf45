// The hosted build has no dialogs to offer, so the printer sheet is refused
// at every step: the caller gets no page and no sheet state.

#include "DeviceSheetStep.h"

LONG DeviceSheetStep(PPROPSHEETUI_INFO, LPARAM) {
    return 0;
}
