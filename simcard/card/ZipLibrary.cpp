#include "ZipLibrary.h"

#include <dlfcn.h>
#include <stdexcept>
#include <string>

namespace simcard {

namespace {

template <class Function>
void resolve(void *library, Function &function, const char *name,
             std::string &missing) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  if (!function)
    missing += std::string(missing.empty() ? "" : ", ") + name;
}

} // namespace

const ZipLibrary &ZipLibrary::get() {
  static const ZipLibrary *const loaded = []() -> const ZipLibrary * {
    void *library = ::dlopen(MV_LIBZIP_NAME, RTLD_NOW | RTLD_LOCAL);
    if (!library)
      return nullptr;
    static ZipLibrary zip;
    std::string missing;
    resolve(library, zip.fdopen, "zip_fdopen", missing);
    resolve(library, zip.discard, "zip_discard", missing);
    resolve(library, zip.errorInitWithCode, "zip_error_init_with_code",
            missing);
    resolve(library, zip.errorStrerror, "zip_error_strerror", missing);
    resolve(library, zip.errorFini, "zip_error_fini", missing);
    resolve(library, zip.getError, "zip_get_error", missing);
    resolve(library, zip.fileGetError, "zip_file_get_error", missing);
    resolve(library, zip.nameLocate, "zip_name_locate", missing);
    resolve(library, zip.getNumEntries, "zip_get_num_entries", missing);
    resolve(library, zip.getName, "zip_get_name", missing);
    resolve(library, zip.statInit, "zip_stat_init", missing);
    resolve(library, zip.stat, "zip_stat", missing);
    resolve(library, zip.fopen, "zip_fopen", missing);
    resolve(library, zip.fread, "zip_fread", missing);
    resolve(library, zip.fclose, "zip_fclose", missing);
    return missing.empty() ? &zip : nullptr;
  }();
  if (!loaded)
    throw std::runtime_error(
        "sigrok sessions cannot be read: the zip library " MV_LIBZIP_NAME
        " cannot be loaded");
  return *loaded;
}

} // namespace simcard
