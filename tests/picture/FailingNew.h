// The test program's operator new, made to fail on request: the allocation
// count allocations from now on, on the calling thread only, throws
// std::bad_alloc (0: the next one). Other threads allocate as usual.
#pragma once

void FailNewAfter(long count);
// Stops failing; true when the failure was reached since FailNewAfter.
bool StopFailingNew();
