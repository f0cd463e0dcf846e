// The catalogue of device types and their numbered parameters.
#pragma once

namespace simcard {

class TypeCatalogue {
public:
};

} // namespace simcard
