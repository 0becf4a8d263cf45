// Wrappers that load the device description (model and paper records,
// strings) from ResourceModule. They are short-lived locals: constructed,
// read and destroyed within one operation; record data is read in place.
#pragma once

#include <windows.h>

#include "DeviceRecords.h"
#include "ResourceLookup.h"

class DriverResource {
public:
    // A non-null module becomes ResourceModule for every later load.
    DriverResource(int type, HMODULE module);
    virtual ~DriverResource();

    DriverResource(const DriverResource&) = delete;
    DriverResource& operator=(const DriverResource&) = delete;

    // Finds resource id (a signed 16-bit value) of this type; true when found.
    virtual bool Load(int id);
    // Forgets what Load found.
    virtual void Free();

    // Read by the callers; set only by Load and Free.
    ULONG size = 0;             // size of the record in bytes
    int type;                   // 500, 600 or RT_STRING
    const void* data = nullptr; // the record or the NUL-terminated text, or null
};
