/*
 * Loads a library at run time and resolves its symbols into the caller's slots, stopping at the
 * first failure.
 */
#include "formats/shared_library.h"

#include <dlfcn.h>

bool LoadSharedLibrary(const char* soname, const char* const* names, void** slots, int count, std::string& why) {
    // RTLD_NOW makes unresolved functions fail here, not at their first call.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        why = e ? e : soname;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        slots[i] = dlsym(handle, names[i]);
        if (!slots[i]) {
            why = std::string(soname) + ": no " + names[i];
            return false;
        }
    }
    // The handle stays open because the slots point into the loaded library.
    return true;
}
