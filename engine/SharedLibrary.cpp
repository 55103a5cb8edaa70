#include "SharedLibrary.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* fileName) : handle(dlopen(fileName, RTLD_NOW | RTLD_LOCAL)) {}

void* SharedLibrary::symbol(const char* name) const
{
    // A null handle would make dlsym search the whole program.
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}
