// The print spooler API of the hosted build.
#pragma once

#include <windows.h>
