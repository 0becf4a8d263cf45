// The toolchain's winddi.h includes this Direct3D driver header but uses
// nothing from it; a printer driver has no Direct3D interface.
#pragma once
