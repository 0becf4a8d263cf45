#include "DevicePage.h"

DevicePage::DevicePage() {
    templateId = 101;
}

// The page's text is all in its template; there is nothing to set up.
BOOL DevicePage::OnInitDialog() {
    return DialogBase::OnInitDialog();
}
