// How a shim replaces a C library call of the program. Preloaded into a dynamic program, it
// defines the call itself and passes it on to the next definition (dlsym RTLD_NEXT). A static
// program cannot have a library preloaded: there the shim is linked into a test build of the
// program with the linker's --wrap=NAME and RAVLO_SHIM_WRAPPED defined, defines __wrap_NAME and
// passes the call on to __real_NAME.
#pragma once

#include <dlfcn.h>

#ifdef RAVLO_SHIM_WRAPPED
#define RAVLO_SHIM(name) __wrap_##name
#define RAVLO_REAL(type, name) reinterpret_cast<type>(&__real_##name)
#else
#define RAVLO_SHIM(name) name
#define RAVLO_REAL(type, name) reinterpret_cast<type>(dlsym(RTLD_NEXT, #name))
#endif
