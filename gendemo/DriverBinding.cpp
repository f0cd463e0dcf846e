#include "DriverBinding.h"

platform::ModuleHandle DriverModule = nullptr;
int32_t DriverBoundMark = 0;
TDriverEntryTable DriverEntryTable;

namespace {

template <class Fn> void lookUp(DriverEntry<Fn> &entry) {
  entry.address =
      reinterpret_cast<Fn>(platform::findSymbol(DriverModule, entry.name));
}

} // namespace

int32_t BindDriverLibrary() {
  return bindDriverLibraryNamed(kDriverLibraryName);
}

int32_t bindDriverLibraryNamed(const char *bareName) {
  try {
    platform::ModuleHandle module = platform::loadLibrary(bareName);
    if (!module)
      return 1;
    DriverModule = module;
  } catch (...) {
    return 1;
  }

  DriverBoundMark = kDriverBound;

  // Every name is looked up, also after one that the library lacks; a
  // missing name leaves its slot empty and the callers check the slot.
  try {
#define MV_LOOK_UP_ENTRY(operation) lookUp(DriverEntryTable.operation);
    MV_FOR_EACH_OPERATION(MV_LOOK_UP_ENTRY)
#undef MV_LOOK_UP_ENTRY
  } catch (...) {
    return 2;
  }
  return 0;
}

int32_t UnbindDriverLibrary() {
  if (DriverBoundMark != kDriverBound)
    return 1;
  // A failure of the loader to free the module changes nothing for the
  // program, which is ending.
  platform::freeLibrary(DriverModule);
  return 0;
}

std::vector<DriverEntrySlot> driverEntrySlots() {
  std::vector<DriverEntrySlot> slots;
#define MV_LIST_ENTRY(operation)                                               \
  slots.push_back(                                                             \
      {DriverEntryTable.operation.name,                                        \
       reinterpret_cast<void *>(DriverEntryTable.operation.address)});
  MV_FOR_EACH_OPERATION(MV_LIST_ENTRY)
#undef MV_LIST_ENTRY
  return slots;
}
