// Run-time binding of the driver library: gendemo does not link
// morvik_vez01 but loads it by its bare name when the window is created and
// looks every operation up by its exported name into one process-wide table.
#pragma once

#include <cstdint>
#include <vector>

#include "LibraryLoader.h"
#include "morvik_vez01.h"

// One slot of the entry table: the exported name it is looked up by, and the
// address the lookup returned (null: the slot is empty).
template <class Fn> struct DriverEntry {
  const char *const name;
  Fn address = nullptr;
};

// The 51 slots, in the order in which they are looked up.
struct TDriverEntryTable {
#define MV_DRIVER_ENTRY_SLOT(operation)                                        \
  DriverEntry<operation##_fn> operation{#operation};
  MV_FOR_EACH_OPERATION(MV_DRIVER_ENTRY_SLOT)
#undef MV_DRIVER_ENTRY_SLOT
};

// The library's bare name: the loader adds its own prefix and suffix.
inline constexpr char kDriverLibraryName[] = "morvik_vez01";
// DriverBoundMark once a library was loaded.
inline constexpr int32_t kDriverBound = 999;

// The loaded library; null until a load succeeds. Never cleared.
extern platform::ModuleHandle DriverModule;
// 0 until a library was loaded, then kDriverBound for good.
extern int32_t DriverBoundMark;
extern TDriverEntryTable DriverEntryTable;

// Loads "morvik_vez01" and looks up all 51 names. 0: loaded (missing names
// leave their slots empty); 1: the library could not be loaded; 2: the
// lookup was interrupted by an exception.
int32_t BindDriverLibrary();
// The same for a library of another bare name; tests bind missing and
// partial libraries through it.
int32_t bindDriverLibraryNamed(const char *bareName);

// Hands the library back to the loader. 0: done; 1: no library was ever
// loaded. The mark, the module handle and the slots keep their values.
int32_t UnbindDriverLibrary();

// Every slot's name and address, in table order.
struct DriverEntrySlot {
  const char *name;
  void *address;
};
std::vector<DriverEntrySlot> driverEntrySlots();
