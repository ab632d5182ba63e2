#include "model/field_values.h"

namespace tessary {

FieldValues::FieldValues() {
  for (int i = 0; i < kFieldCount; ++i) bound[i] = std::string(FieldDefault(i));
  dir[kCutUp] = true;
}

}  // namespace tessary
