// The exception of the bitmap layer: every failure of a bitmap, its file format or its surfaces.
#pragma once

#include "core/errors.h"

namespace kova {

class EDIBError : public EKovaError {
 public:
  using EKovaError::EKovaError;
};

// A picture whose buffers would pass what its load may hold (graphics/pictures/picture_budget.h):
// it may load where more room is left.
class EPictureTooLarge : public EDIBError {
 public:
  using EDIBError::EDIBError;
};

}  // namespace kova
