/* The engine's entry as a third-party C host finds it: dlopen, then dlsym;
   the loader's reason on stderr and NULL when either fails. */
#ifndef KORVEX_TESTS_ENGINE_HOST_LOAD_H
#define KORVEX_TESTS_ENGINE_HOST_LOAD_H

#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>

#include "korvex_engine.h"

static calcpi_function load_engine(const char *library, void **handle)
{
    *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!*handle) {
        fprintf(stderr, "%s\n", dlerror());
        return NULL;
    }
    calcpi_function entry = (calcpi_function)dlsym(*handle, KORVEX_CALCPI_SYMBOL);
    if (!entry) fprintf(stderr, "%s\n", dlerror());
    return entry;
}

#endif
