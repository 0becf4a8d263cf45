// DevicePage: the one page of the printer (device) sheet. The printer has no
// device settings, so the page only says so.
#pragma once

#include "PropertyPage.h"

class DevicePage : public PropertyPage {
public:
    // The page's text is all in its template; there is nothing to set up.
    DevicePage();
};
