// The device description of a loaded rendering DLL, as text for people.
#pragma once

#include <windows.h>

#include <string>

// Describes model modelIndex of module: name, resolution, copies and every
// paper with its size, printable area and margins. Empty when the model
// record is missing.
std::string DescribeModel(HMODULE module, int modelIndex);

// The driver's answers to the engine's first calls: mode, DDI version and the
// hook table's size. Empty when an entry point is missing or refuses.
std::string DescribeEntry(HMODULE module);
