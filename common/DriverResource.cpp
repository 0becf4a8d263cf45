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

int DriverResource::CountThatFits(int count, size_t headerSize, size_t elementSize) const {
    if (count <= 0 || data == nullptr || size < headerSize)
        return 0;
    const size_t fits = (size - headerSize) / elementSize;
    return static_cast<size_t>(count) < fits ? count : static_cast<int>(fits);
}
