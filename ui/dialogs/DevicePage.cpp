/*
 * Selects the page's dialog template at construction; all message handling is inherited.
 */
#include "DevicePage.h"
#include "DevicePageIds.h"

DevicePage::DevicePage() {
    templateId = IDD_DEVICE;
}
