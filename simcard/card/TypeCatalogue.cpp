#include "TypeCatalogue.h"

namespace simcard {} // namespace simcard
