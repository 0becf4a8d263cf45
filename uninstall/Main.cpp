// drvremove on Windows.
#include "DrvRemove.h"

int main(int argc, char** argv) {
    return RunDrvRemove(argc, argv);
}
