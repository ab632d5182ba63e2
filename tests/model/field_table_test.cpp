/*
 * Checks the table that describes the form's controls, and the lookup and setting of those
 * controls by command-line option name. The first tests walk the table by group and index and
 * compare it with counts and names written out here. The later ones apply options to a fresh
 * FieldValues and compare a flat list of control states, built by Controls, with the defaults.
 * That comparison relies on the table's rows and Controls having the same order.
 */
#include "model/field_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/field_values.h"

namespace tessary {
namespace {

struct GroupShape {
  FieldGroup group;
  int count;
  std::string object_prefix;  // the control array's name; empty for the single box
};
// The expected sizes and names stand apart from the table, so a row added, dropped or renamed
// there shows up as a mismatch here.
const GroupShape kGroups[] = {{FieldGroup::kBound, kFieldCount, "txt_bound"},
                              {FieldGroup::kColor, kColorBoxCount, "chk_color"},
                              {FieldGroup::kDir, kDirBoxCount, "chk_dir"},
                              {FieldGroup::kFilter, kFilterBoxCount, "chk_filter"},
                              {FieldGroup::kCutterComp, 1, ""}};

TEST(FieldTable, EachControlOnceWithItsObjectNameAndAnOptionOfItsOwn) {
  std::size_t rows = 0;
  for (const GroupShape& g : kGroups) {
    for (int i = 0; i < g.count; ++i) {
      const FieldEntry& entry = FieldEntryOf(g.group, i);
      EXPECT_EQ(entry.group, g.group);
      EXPECT_EQ(entry.index, i);
      EXPECT_EQ(entry.object_name,
                g.object_prefix.empty() ? "chk_cuttercomp" : g.object_prefix + "_" + std::to_string(i));
      EXPECT_FALSE(entry.caption.empty());
      // A text field must have a default text and a tick box must have none; a box's starting
      // state is in ticked instead.
      EXPECT_EQ(entry.default_text.empty(), g.group != FieldGroup::kBound) << entry.caption;
      ++rows;
    }
  }
  // Each lookup gave a different pair of group and index, so equal counts mean that the table has
  // no further row which the loops missed.
  EXPECT_EQ(rows, std::size(kFieldTable));

  // The batch's own options share the command line with the field options.
  std::set<std::string_view> options = {"image", "out",     "heights",          "preview",
                                        "help",  "version", "normalize-height", "normalize-width"};
  for (const FieldEntry& entry : kFieldTable) {
    // Tick and untick names go into the same set, so a name may not serve two rows, nor both ways
    // of one box. The insert reports false on a duplicate.
    EXPECT_TRUE(options.insert(entry.option).second) << entry.option;
    if (!entry.untick_option.empty()) {
      EXPECT_TRUE(options.insert(entry.untick_option).second) << entry.untick_option;
    }
    // Addresses are compared, so the lookup has to return the table's own row and not an equal
    // copy.
    EXPECT_EQ(FindFieldOption(entry.option), &entry);
  }
}

TEST(FieldTable, OnlyCutUpStartsTickedEveryEntryHasATipAndEveryFieldIsRead) {
  for (const FieldEntry& entry : kFieldTable) {
    EXPECT_EQ(entry.ticked, &entry == &FieldEntryOf(FieldGroup::kDir, kCutUp)) << entry.caption;
    // An untick option exists exactly where the box starts ticked, as a box that starts clear has
    // nothing to turn off.
    EXPECT_EQ(entry.untick_option.empty(), !entry.ticked) << entry.caption;
    EXPECT_FALSE(entry.tooltip.empty()) << entry.caption;
    EXPECT_NE(entry.read_by, kReadByNone) << entry.caption;
  }
  EXPECT_EQ(FieldEntryOf(FieldGroup::kBound, kFeedRate).read_by, kReadByPostOut);  // the dialects' feed
  EXPECT_EQ(kMaxDipTip, "The maximum amount the cutter will plung between steps");
  EXPECT_EQ(FieldTooltip(kMaxDip), kMaxDipTip);
  EXPECT_EQ(kCutterCompCaption, "Use Cutter Comp.");
  // The untick name leads to the same row as the tick name, so a caller must still compare names
  // to know which was given.
  EXPECT_EQ(FindFieldOption("no-cut-up"), &FieldEntryOf(FieldGroup::kDir, kCutUp));
}

// The state of every control, read through the interface the operations use.
std::vector<std::string> Controls(const JobFields& f) {
  std::vector<std::string> all;
  for (int i = 0; i < kFieldCount; ++i) all.push_back(f.BoundText(i));
  for (int i = 0; i < kColorBoxCount; ++i) all.push_back(f.ColorChecked(i) ? "x" : "-");
  for (int i = 0; i < kDirBoxCount; ++i) all.push_back(f.DirChecked(i) ? "x" : "-");
  for (int i = 0; i < kFilterBoxCount; ++i) all.push_back(f.FilterChecked(i) ? "x" : "-");
  all.push_back(f.CutterCompChecked() ? "x" : "-");
  return all;
}

TEST(ApplyFieldOption, EachOptionSetsItsOwnControlOnly) {
  const std::vector<std::string> defaults = Controls(FieldValues());
  for (std::size_t row = 0; row < std::size(kFieldTable); ++row) {
    const FieldEntry& entry = kFieldTable[row];
    const bool text = entry.group == FieldGroup::kBound;
    // Fresh fields for each row, so that a control set by an earlier option cannot hide or cause a
    // difference.
    FieldValues fields;
    // The leading blank and the trailing letter show that a text is stored as typed, neither
    // trimmed nor read as a number. A box option takes an empty value.
    ASSERT_TRUE(ApplyFieldOption(fields, entry.option, text ? " 7x" : "")) << entry.option;
    std::vector<std::string> expected = defaults;
    expected[row] = text ? " 7x" : "x";  // the table lists the controls in the order Controls reads them
    EXPECT_EQ(Controls(fields), expected) << entry.option;
    // For the box that starts ticked, the option above changes nothing: its state is "x" before
    // and after. Only this step, from "x" to "-", shows that the row's control really moves.
    if (!entry.untick_option.empty()) {
      ASSERT_TRUE(ApplyFieldOption(fields, entry.untick_option, ""));
      expected[row] = "-";
      EXPECT_EQ(Controls(fields), expected) << entry.untick_option;
    }
  }
}

TEST(ApplyFieldOption, RefusesWhatIsNoFieldOptionAndLeavesTheFields) {
  // Near misses are refused as well as foreign names: leading dashes, the caption, an underscore
  // for the hyphen, an unticking name for a box that has none, and a value given to a box option.
  const struct {
    const char* option;
    const char* value;
  } cases[] = {{"image", "a.bmp"}, {"out", "x.nc"}, {"", ""},          {"--left-x", "1"},
               {"Left X:", "1"},   {"left_x", "1"}, {"cut-down", "1"}, {"no-cut-up", "yes"}};
  const std::vector<std::string> defaults = Controls(FieldValues());
  for (const auto& c : cases) {
    FieldValues fields;
    EXPECT_FALSE(ApplyFieldOption(fields, c.option, c.value)) << c.option;
    EXPECT_EQ(Controls(fields), defaults) << c.option;
  }
  FieldValues fields;
  EXPECT_TRUE(ApplyFieldOption(fields, "feed-rate", ""));  // a text may be empty
  EXPECT_EQ(fields.BoundText(kFeedRate), "");
}

}  // namespace
}  // namespace tessary
