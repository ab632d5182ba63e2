#include "model/field_values.h"

namespace tessary {

FieldValues::FieldValues() {
  for (const FieldSpec& spec : kFieldTable) {
    switch (spec.group) {
      case FieldGroup::kBound: bound[spec.index] = std::string(spec.default_text); break;
      case FieldGroup::kColor: color[spec.index] = spec.ticked; break;
      case FieldGroup::kDir: dir[spec.index] = spec.ticked; break;
      case FieldGroup::kFilter: filter[spec.index] = spec.ticked; break;
      case FieldGroup::kCutterComp: cutter_comp = spec.ticked; break;
    }
  }
}

}  // namespace tessary
