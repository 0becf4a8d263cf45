// The heap a process that prints pages sets up before its first job.
#pragma once

// A page's converted planes are a few dozen blocks of a few hundred
// kilobytes, allocated band by band, written once and freed when the page is
// sent. They are kept in the heap instead of mapped one by one, so a page's
// end unmaps nothing and the next page faults nothing in again; and the heap
// is grown once, far enough for a page, with huge pages asked for, because
// faulting the planes in 4 KiB at a time took about a fifth of a one-colour
// job. All of it is advice: without it the job only runs slower.
// zr80print, the printer application and the benchmarks call it first
// thing, so every page runs in the same heap, on whichever thread.
void PrepareJobHeap();
