// The hosted loader's table of modules, shared by the module functions and
// the resource functions of the platform library.
#pragma once

#include "ResourceImage.h"

#include <memory>
#include <string>

namespace hosted::detail {

struct Module {
    void* dl = nullptr;   // dlopen handle; null for a resource-only module
    std::u16string path;  // full path, as GetModuleFileNameW reports it
    std::string fileName; // lower-case file name without folder, UTF-8
    unsigned refs = 0;
    std::unique_ptr<ResourceImage> resources; // null when the module has none
};

// The live module behind a handle (null = the main program), or null when the
// handle names no live module. The pointer stays valid until the module's last
// FreeLibrary.
Module* LookupModule(HMODULE handle);

// Lower-case file name of a path, without folder.
std::string FileNameOf(const std::string& path);

} // namespace hosted::detail
