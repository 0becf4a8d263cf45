// The driver's trace: one line through OutputDebugStringA for each hook that
// fails and each page that fails, naming the hook and the reason, for
// whoever chases a blank page. Lines are made only on those paths, so a job
// that prints costs nothing.
//
// What turns it on is a listener, as for any Windows program: a debugger
// attached to the spooler (or the application's process), or a capture of
// Win32 debug output (DebugView, say); with none, OutputDebugStringA drops
// the line. Under Wine, WINEDEBUG=+debugstr shows the lines; the hosted
// build's OutputDebugStringA writes them to standard error when ZR80_TRACE
// is set.
#pragma once

// "zr80rend: <hook>: <reason>", reason a fixed text.
void TraceFailure(const char* hook, const char* reason);
