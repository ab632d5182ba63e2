/*
 * Looks up rows of kFieldTable by control or by option name, and sets a FieldValues from one
 * option. The caption, default and tooltip getters return views into the constant table, and they
 * check no index, so the caller must pass one that is valid for its group.
 */
#include "model/field_table.h"

#include "model/field_values.h"

namespace tessary {

std::string_view FieldCaption(int index) { return FieldEntryOf(FieldGroup::kBound, index).caption; }
std::string_view FieldDefault(int index) { return FieldEntryOf(FieldGroup::kBound, index).default_text; }
std::string_view FieldTooltip(int index) { return FieldEntryOf(FieldGroup::kBound, index).tooltip; }
std::string_view ColorCaption(int index) { return FieldEntryOf(FieldGroup::kColor, index).caption; }
std::string_view FilterCaption(int index) { return FieldEntryOf(FieldGroup::kFilter, index).caption; }
std::string_view DirCaption(int index) { return FieldEntryOf(FieldGroup::kDir, index).caption; }

const FieldEntry* FindFieldOption(std::string_view option) {
  // Boxes that start unticked have an empty untick_option, as do the text fields, so an empty name
  // would otherwise match the first row.
  if (option.empty()) return nullptr;
  for (const FieldEntry& entry : kFieldTable)
    if (entry.option == option || entry.untick_option == option) return &entry;
  return nullptr;
}

bool ApplyFieldOption(FieldValues& fields, std::string_view option, std::string_view value) {
  const FieldEntry* entry = FindFieldOption(option);
  if (entry == nullptr) return false;
  if (entry->group == FieldGroup::kBound) {
    fields.bound[entry->index] = std::string(value);
    return true;
  }
  if (!value.empty()) return false;
  // "no-cut-up" finds the cut-up row but differs from its option, so tick is false and dir[0] is
  // cleared.
  const bool tick = option == entry->option;
  switch (entry->group) {
    case FieldGroup::kColor:
      fields.color[entry->index] = tick;
      break;
    case FieldGroup::kDir:
      fields.dir[entry->index] = tick;
      break;
    case FieldGroup::kFilter:
      fields.filter[entry->index] = tick;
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
