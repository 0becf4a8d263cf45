/*
 * Load drops the old string first, so a failed load leaves none.
 */
#include "StringResource.h"
#include "ResourceModule.h"

StringResource::StringResource(HMODULE module) : DriverResource(kStringResourceType, module) {}

StringResource::~StringResource() {
    StringResource::Free();
}

bool StringResource::Load(int id) {
    Free();
    if (!resource_lookup::LoadString(ResourceModule::Get(), static_cast<SHORT>(id), buffer))
        return false;
    // data only aliases the buffer; size stays 0, so As returns null.
    data = buffer.text;
    return true;
}

void StringResource::Free() {
    resource_lookup::FreeString(buffer);
    data = nullptr;
}
