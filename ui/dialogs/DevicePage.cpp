#include "DevicePage.h"

DevicePage::DevicePage() {
    templateId = 101;
}
