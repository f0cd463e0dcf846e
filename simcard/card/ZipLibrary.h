// libzip, loaded when the first session file is read instead of linked:
// linked, it brings libcrypto and libbz2 into every program of the card as
// it starts (some 1.5 MB resident, and their relocations), for a format
// that few programs ever open. Loaded once, by its library name, and kept
// for the life of the process.
#pragma once

#include <zip.h>

namespace simcard {

class ZipLibrary {
public:
  // The functions of the loaded library. Throws std::runtime_error when it
  // cannot be loaded or lacks one of them.
  static const ZipLibrary &get();

  decltype(&::zip_fdopen) fdopen = nullptr;
  decltype(&::zip_discard) discard = nullptr;
  decltype(&::zip_error_init_with_code) errorInitWithCode = nullptr;
  decltype(&::zip_error_strerror) errorStrerror = nullptr;
  decltype(&::zip_error_fini) errorFini = nullptr;
  decltype(&::zip_get_error) getError = nullptr;
  decltype(&::zip_file_get_error) fileGetError = nullptr;
  decltype(&::zip_name_locate) nameLocate = nullptr;
  decltype(&::zip_get_num_entries) getNumEntries = nullptr;
  decltype(&::zip_get_name) getName = nullptr;
  decltype(&::zip_stat_init) statInit = nullptr;
  decltype(&::zip_stat) stat = nullptr;
  decltype(&::zip_fopen) fopen = nullptr;
  decltype(&::zip_fread) fread = nullptr;
  decltype(&::zip_fclose) fclose = nullptr;

private:
  ZipLibrary() = default;
};

} // namespace simcard
