// The hosted build has no dialogs to offer, so the document sheet with a
// user interface is refused: the caller gets no pages and no sheet state.

#include "DocumentSheetStep.h"

LONG DocumentSheetStep(PPROPSHEETUI_INFO, LPARAM) {
    return 0;
}
