// Loading a shared library by its bare name, the way the platform does it:
// on Linux "name" becomes "libname.so", found through the dynamic loader's
// own search order (LD_LIBRARY_PATH, the program's RUNPATH, the system's
// library folders) and never in the current folder by accident.
#pragma once

#include <string>

namespace platform {

using ModuleHandle = void *;

// The file name that the loader looks for: "morvik_vez01" ->
// "libmorvik_vez01.so".
std::string libraryFileName(const std::string &bareName);

// Loads a library; null when it cannot be found or loaded.
ModuleHandle loadLibrary(const std::string &bareName);
// The address of an exported name; null when the library lacks it.
void *findSymbol(ModuleHandle module, const char *name);
// Hands a loaded library back to the loader; false when that failed.
bool freeLibrary(ModuleHandle module);

// The error text of the last failed loadLibrary() on this thread.
std::string lastLoadError();

} // namespace platform
