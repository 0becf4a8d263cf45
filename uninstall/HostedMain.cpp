// drvremove on the hosted build: the program works on a machine image, the
// folder named by ZR80_MACHINE, and never on the host's own files. The
// image's state is written back when the program ends.
#include "DrvRemove.h"

#include "hosted/Machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* image = std::getenv("ZR80_MACHINE");
    if (image == nullptr || image[0] == 0) {
        std::fprintf(stderr, "drvremove: ZR80_MACHINE is not set; it names the folder of the "
                             "machine image to work on (an empty folder is a machine with "
                             "nothing installed)\n");
        return 1;
    }
    std::string error;
    if (!hosted::MachineAttach(image, &error)) {
        std::fprintf(stderr, "drvremove: %s\n", error.c_str());
        return 1;
    }
    int code = RunDrvRemove(argc, argv);
    if (!hosted::MachineSave(&error)) {
        std::fprintf(stderr, "drvremove: %s\n", error.c_str());
        return 1;
    }
    return code;
}
