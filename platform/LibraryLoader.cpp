#include "LibraryLoader.h"

#include <dlfcn.h>

namespace platform {

namespace {
thread_local std::string loadError;
}

std::string libraryFileName(const std::string &bareName) {
  return "lib" + bareName + ".so";
}

ModuleHandle loadLibrary(const std::string &bareName) {
  // A name without a slash makes dlopen search the loader's path list, which
  // does not contain the current folder.
  if (bareName.empty() || bareName.find('/') != std::string::npos) {
    loadError = "not a bare library name: " + bareName;
    return nullptr;
  }
  ModuleHandle module =
      dlopen(libraryFileName(bareName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char *error = dlerror();
    loadError = error ? error : "unknown error";
  }
  return module;
}

void *findSymbol(ModuleHandle module, const char *name) {
  if (!module || !name)
    return nullptr;
  return dlsym(module, name);
}

bool freeLibrary(ModuleHandle module) {
  return module && dlclose(module) == 0;
}

std::string lastLoadError() { return loadError; }

} // namespace platform
