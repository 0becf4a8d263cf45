#include "DriverInstance.h"

#include <atomic>

namespace {

// Set under the loader lock, read later on any thread.
std::atomic<HINSTANCE> driverInstance{nullptr};

} // namespace

HINSTANCE DriverInstance() {
    return driverInstance.load();
}

void SetDriverInstance(HINSTANCE instance) {
    driverInstance.store(instance);
}
