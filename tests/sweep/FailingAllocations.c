// Fails allocations of a whole process, every one of them (the C and C++
// runtimes', libjpeg's, libpng's, Little CMS's, the driver's), from main on:
// preloaded (LD_PRELOAD) into zr80print or zr80decode by the process sweep.
//
//   ZR80_FAIL_AT=N     the Nth allocation from main's start fails
//   ZR80_FAIL_FROM=1   ... and every one after it
//   ZR80_ALLOC_COUNT=F F gets the number of allocations when main returns
//
// The static initialisers before main are left alone: they are the
// runtimes' own, which end the process on a failure by design.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static atomic_long made;
static atomic_int armed;
static long failAt;
static int failFrom;

static int Fails(void) {
    if (!atomic_load_explicit(&armed, memory_order_relaxed)) {
        return 0;
    }
    const long n = atomic_fetch_add(&made, 1) + 1;
    return failAt > 0 && (n == failAt || (failFrom && n > failAt));
}

void* malloc(size_t size) {
    if (Fails()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    if (Fails()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    if (Fails()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
    if (Fails()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = memalign(alignment, size);
    if (block == NULL) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}

typedef int (*MainFunction)(int, char**, char**);
static MainFunction programMain;

static int ArmedMain(int argc, char** argv, char** environment) {
    const char* at = getenv("ZR80_FAIL_AT");
    failAt = at != NULL ? atol(at) : 0;
    failFrom = getenv("ZR80_FAIL_FROM") != NULL;
    const char* countTo = getenv("ZR80_ALLOC_COUNT");
    atomic_store(&armed, 1);
    const int status = programMain(argc, argv, environment);
    atomic_store(&armed, 0);
    if (countTo != NULL) {
        char text[32];
        const int n = snprintf(text, sizeof text, "%ld\n", atomic_load(&made));
        const int fd = open(countTo, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ssize_t ignored = write(fd, text, (size_t)n);
            (void)ignored;
            close(fd);
        }
    }
    return status;
}

int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(void),
                      void (*fini)(void), void (*rtldFini)(void), void* stackEnd) {
    typedef int (*Start)(MainFunction, int, char**, void (*)(void), void (*)(void),
                         void (*)(void), void*);
    Start start = (Start)dlsym(RTLD_NEXT, "__libc_start_main");
    programMain = main;
    return start(ArmedMain, argc, argv, init, fini, rtldFini, stackEnd);
}
