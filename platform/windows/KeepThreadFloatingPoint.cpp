// Linked into every DLL of the windows build, ahead of the compiler's
// runtime, so that the runtime's own _fpreset (an fninit) is not.
//
// The runtime's TLS callback calls _fpreset for a new thread, and so does its
// thread start-up; in a DLL that would give every thread the host creates,
// after loading us, 64-bit precision and all exceptions masked. A driver has
// no business changing the numerics of the spooler or of an application, and
// our own arithmetic sets what it needs around itself (common/CurveArithmetic),
// so here the call leaves the thread's state as it is.
extern "C" void _fpreset(void) {}
