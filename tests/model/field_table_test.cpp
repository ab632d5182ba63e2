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
const GroupShape kGroups[] = {{FieldGroup::kBound, kFieldCount, "txt_bound"},
                              {FieldGroup::kColor, kColorBoxCount, "chk_color"},
                              {FieldGroup::kDir, kDirBoxCount, "chk_dir"},
                              {FieldGroup::kFilter, kFilterBoxCount, "chk_filter"},
                              {FieldGroup::kCutterComp, 1, ""}};

TEST(FieldTable, EachControlOnceWithItsObjectNameAndAnOptionOfItsOwn) {
  std::size_t rows = 0;
  for (const GroupShape& g : kGroups) {
    for (int i = 0; i < g.count; ++i) {
      const FieldSpec& spec = FieldSpecOf(g.group, i);
      EXPECT_EQ(spec.group, g.group);
      EXPECT_EQ(spec.index, i);
      EXPECT_EQ(spec.object_name,
                g.object_prefix.empty() ? "chk_cuttercomp" : g.object_prefix + "_" + std::to_string(i));
      EXPECT_FALSE(spec.caption.empty());
      EXPECT_EQ(spec.default_text.empty(), g.group != FieldGroup::kBound) << spec.caption;
      ++rows;
    }
  }
  EXPECT_EQ(rows, std::size(kFieldTable));

  // The batch's own options share the command line with the field options.
  std::set<std::string_view> options = {"image", "out",     "heights",          "preview",
                                        "help",  "version", "normalize-height", "normalize-width"};
  for (const FieldSpec& spec : kFieldTable) {
    EXPECT_TRUE(options.insert(spec.option).second) << spec.option;
    if (!spec.untick_option.empty()) {
      EXPECT_TRUE(options.insert(spec.untick_option).second) << spec.untick_option;
    }
    EXPECT_EQ(FindFieldOption(spec.option), &spec);
  }
}

TEST(FieldTable, OnlyCutUpStartsTickedOnlyMaxDipHasATipAndNothingReadsFeedRate) {
  for (const FieldSpec& spec : kFieldTable) {
    EXPECT_EQ(spec.ticked, &spec == &FieldSpecOf(FieldGroup::kDir, kCutUp)) << spec.caption;
    EXPECT_EQ(spec.untick_option.empty(), !spec.ticked) << spec.caption;
    EXPECT_EQ(spec.tooltip.empty(), &spec != &FieldSpecOf(FieldGroup::kBound, kMaxDip)) << spec.caption;
    EXPECT_EQ(spec.read_by == kReadByNone, &spec == &FieldSpecOf(FieldGroup::kBound, kFeedRate))
        << spec.caption;
  }
  EXPECT_EQ(kMaxDipTip, "The maximum amount the cutter will plung between steps");
  EXPECT_EQ(FieldTooltip(kMaxDip), kMaxDipTip);
  EXPECT_EQ(FieldTooltip(kMaxRise), "");
  EXPECT_EQ(kCutterCompCaption, "Use Cutter Comp.");
  EXPECT_EQ(FindFieldOption("no-cut-up"), &FieldSpecOf(FieldGroup::kDir, kCutUp));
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
    const FieldSpec& spec = kFieldTable[row];
    const bool text = spec.group == FieldGroup::kBound;
    FieldValues fields;
    ASSERT_TRUE(ApplyFieldOption(fields, spec.option, text ? " 7x" : "")) << spec.option;
    std::vector<std::string> expected = defaults;
    expected[row] = text ? " 7x" : "x";  // the table lists the controls in the order Controls reads them
    EXPECT_EQ(Controls(fields), expected) << spec.option;
    if (!spec.untick_option.empty()) {
      ASSERT_TRUE(ApplyFieldOption(fields, spec.untick_option, ""));
      expected[row] = "-";
      EXPECT_EQ(Controls(fields), expected) << spec.untick_option;
    }
  }
}

TEST(ApplyFieldOption, RefusesWhatIsNoFieldOptionAndLeavesTheFields) {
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
