#include "ResourceModule.h"

#include <atomic>

namespace {
// Every writer stores the same handle (the DLL's own), on any thread.
std::atomic<HMODULE> resourceModule{nullptr};
} // namespace

HMODULE ResourceModule::Get() {
    return resourceModule.load();
}

void ResourceModule::Set(HMODULE module) {
    if (module != nullptr)
        resourceModule.store(module);
}
