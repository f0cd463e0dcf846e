// The model's part states (card/PartStates.h) in the scripting interface's
// exported form, which the scripting functions hand out and the monitor's
// segment holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "card/PartStates.h"
#include "morvik_vez01_sim.h"

namespace simcard::exportedstates {

// The exported state structures against the model's field lists
// (card/PartStates.h): the same fields in the same order, a flag as an
// int32_t. A conversion names every field of the list by designation, which
// C++ checks against the exported structure's order; the count catches a
// field the exported structure has beyond the list.
template <class Model> struct ExportedAs { using type = Model; };
template <> struct ExportedAs<bool> { using type = int32_t; };

struct AnyField {
  template <class T> operator T() const;
};
template <class T, class... Fields> constexpr size_t fieldCount() {
  if constexpr (requires { T{Fields{}..., AnyField{}}; })
    return fieldCount<T, Fields..., AnyField>();
  else
    return sizeof...(Fields);
}

#define MV_COUNT_FIELD(Type, name) +1
#define MV_EXPORT_FIELD(Type, name)                                            \
  .name = static_cast<decltype(Exported::name)>(model.name),
#define MV_CHECK_FIELD(Type, name)                                             \
  static_assert(                                                               \
      std::is_same_v<decltype(Exported::name), ExportedAs<Type>::type>,        \
      "the exported " #name " has another type");
#define MV_EXPORT_STATE(function, ExportedType, ModelType, FIELDS)             \
  inline ExportedType function(const ModelType &model) {                       \
    using Exported = ExportedType;                                             \
    FIELDS(MV_CHECK_FIELD)                                                     \
    static_assert(fieldCount<Exported>() == 0 FIELDS(MV_COUNT_FIELD),          \
                  "the exported structure has other fields than the model");   \
    return {FIELDS(MV_EXPORT_FIELD)};                                          \
  }

MV_EXPORT_STATE(exported, MvSimOutputState, simcard::OutputState,
                MV_OUTPUT_STATE_FIELDS)
MV_EXPORT_STATE(exported, MvSimInputState, simcard::InputState,
                MV_INPUT_STATE_FIELDS)
MV_EXPORT_STATE(exported, MvSimInterruptCounts, simcard::InterruptCounts,
                MV_INTERRUPT_COUNT_FIELDS)

#undef MV_EXPORT_STATE
#undef MV_CHECK_FIELD
#undef MV_EXPORT_FIELD
#undef MV_COUNT_FIELD

} // namespace simcard::exportedstates

namespace simcard {
using exportedstates::exported;
} // namespace simcard
