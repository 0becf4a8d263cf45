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

protected:
    // The loaded data as a record of type Record, or null when nothing is
    // loaded or the data is too short to hold the record's fixed part.
    template <typename Record> const Record* As() const {
        return data != nullptr && size >= sizeof(Record) ? static_cast<const Record*>(data)
                                                         : nullptr;
    }
    // How many of the `count` elements a record says follow its fixed part
    // of headerSize bytes really lie inside the loaded data; 0 for a count
    // of 0 or below.
    int CountThatFits(int count, size_t headerSize, size_t elementSize) const;
};
