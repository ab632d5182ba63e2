#include "model/field_table.h"

#include "model/field_values.h"

namespace tessary {

std::string_view FieldCaption(int index) { return FieldSpecOf(FieldGroup::kBound, index).caption; }
std::string_view FieldDefault(int index) { return FieldSpecOf(FieldGroup::kBound, index).default_text; }
std::string_view FieldTooltip(int index) { return FieldSpecOf(FieldGroup::kBound, index).tooltip; }
std::string_view ColorCaption(int index) { return FieldSpecOf(FieldGroup::kColor, index).caption; }
std::string_view FilterCaption(int index) { return FieldSpecOf(FieldGroup::kFilter, index).caption; }
std::string_view DirCaption(int index) { return FieldSpecOf(FieldGroup::kDir, index).caption; }

const FieldSpec* FindFieldOption(std::string_view option) {
  if (option.empty()) return nullptr;
  for (const FieldSpec& spec : kFieldTable)
    if (spec.option == option || spec.untick_option == option) return &spec;
  return nullptr;
}

bool ApplyFieldOption(FieldValues& fields, std::string_view option, std::string_view value) {
  const FieldSpec* spec = FindFieldOption(option);
  if (spec == nullptr) return false;
  if (spec->group == FieldGroup::kBound) {
    fields.bound[spec->index] = std::string(value);
    return true;
  }
  if (!value.empty()) return false;
  const bool tick = option == spec->option;
  switch (spec->group) {
    case FieldGroup::kColor:
      fields.color[spec->index] = tick;
      break;
    case FieldGroup::kDir:
      fields.dir[spec->index] = tick;
      break;
    case FieldGroup::kFilter:
      fields.filter[spec->index] = tick;
      break;
    case FieldGroup::kCutterComp:
      fields.cutter_comp = tick;
      break;
    case FieldGroup::kBound:
      break;
  }
  return true;
}

}  // namespace tessary
