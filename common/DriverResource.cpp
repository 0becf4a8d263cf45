#include "DriverResource.h"
#include "ResourceModule.h"

DriverResource::DriverResource(int type, HMODULE module) : type(type) {
    ResourceModule::Set(module);
}

DriverResource::~DriverResource() {
    // A derived class that owns memory frees it in its own destructor; by the
    // time this runs, Free can only be the base one.
    if (data != nullptr)
        DriverResource::Free();
}

bool DriverResource::Load(int id) {
    Free();
    size = 0;
    data = resource_lookup::FindRecord(ResourceModule::Get(), static_cast<SHORT>(id), type, &size);
    if (data == nullptr)
        size = 0;
    return data != nullptr;
}

void DriverResource::Free() {
    // Resource data stays mapped with the module: only forget the pointer.
    data = nullptr;
}
