/*
 * Fills a new FieldValues from kFieldTable, so the starting values come from one table:
 * default_text for a text field, ticked for a box, which leaves "Cut up" as the one box ticked.
 */
#include "model/field_values.h"

namespace tessary {

FieldValues::FieldValues() {
  for (const FieldEntry& entry : kFieldTable) {
    switch (entry.group) {
      case FieldGroup::kBound:
        bound[entry.index] = std::string(entry.default_text);
        break;
      case FieldGroup::kColor:
        color[entry.index] = entry.ticked;
        break;
      case FieldGroup::kDir:
        dir[entry.index] = entry.ticked;
        break;
      case FieldGroup::kFilter:
        filter[entry.index] = entry.ticked;
        break;
      case FieldGroup::kCutterComp:
        cutter_comp = entry.ticked;
        break;
    }
  }
}

}  // namespace tessary
