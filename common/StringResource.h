// One string of the string table, copied into a buffer the object owns.
#pragma once

#include "DriverResource.h"

class StringResource : public DriverResource {
public:
    // Starts empty; Load copies a string into a buffer the object owns.
    explicit StringResource(HMODULE module = nullptr);
    ~StringResource() override;

    bool Load(int id) override;
    void Free() override;

    // The NUL-terminated text, or null when nothing is loaded.
    const WCHAR* Text() const { return buffer.text; }

private:
    resource_lookup::StringBuffer buffer;
};
