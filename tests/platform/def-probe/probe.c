/* The names the version script always exports, one export of the .def, and
   the other only when the probe is to be complete. */
const char zr80_resources_begin[1];
const char zr80_resources_end[1];

int DefinedExport(void) { return 1; }

#ifdef PROBE_COMPLETE
int MissingExport(void) { return 2; }
#endif
