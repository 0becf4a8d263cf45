// What every fuzz target shares: a check that stops the run with the rule
// that did not hold (libFuzzer keeps the input that made it), and the
// folder of the built DLLs.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, rule)                                                                \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz: rule broken: %s (%s, %s:%d)\n", rule, #condition,          \
                         __FILE__, __LINE__);                                                      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
