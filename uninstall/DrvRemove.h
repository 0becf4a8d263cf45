// The drvremove program: argument, system and model checks, the removal,
// its report and the restart question. Returns the exit code.
#pragma once

int RunDrvRemove(int argc, char** argv);
