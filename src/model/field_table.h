#pragma once

#include <cstddef>
#include <string_view>

namespace tessary {

class FieldValues;

// Indices of the numeric fields txt_bound(0) ... txt_bound(12).
enum Field : int {
  kPartLeft = 0,
  kPartBottom = 1,
  kPartWidth = 2,
  kPartHeight = 3,
  kZClearance = 4,
  kZStockTop = 5,
  kZBottom = 6,
  kHorzCuts = 7,
  kVertCuts = 8,
  kMaxDip = 9,
  kMaxRise = 10,
  kFeedRate = 11,
  kCutterDia = 12,
};
inline constexpr int kFieldCount = 13;

// chk_color(0 ... 5): the three Invert boxes, then the three Ignore boxes.
enum ColorBox : int { kInvertRed, kInvertGreen, kInvertBlue, kIgnoreRed, kIgnoreGreen, kIgnoreBlue };
inline constexpr int kColorBoxCount = 6;
// chk_filter(0 ... 3), in the order the filters are applied.
enum FilterBox : int { kHeightSquared, kInvertHeight, kTopBottomAmp, kHeightRooted };
inline constexpr int kFilterBoxCount = 4;
// chk_dir(0 ... 3), in the order the directions are written.
enum DirBox : int { kCutUp, kCutDown, kCutLeft, kCutRight };
inline constexpr int kDirBoxCount = 4;

inline constexpr int kMaxFieldLength = 8;  // characters a field accepts

// The control arrays of the job: the text fields and the four kinds of box.
enum class FieldGroup { kBound, kColor, kDir, kFilter, kCutterComp };

// The operations that read a field, as flags.
enum FieldReader : unsigned {
  kReadByNone = 0,
  kReadByGenerateVertices = 1u << 0,
  kReadByApplyFilters = 1u << 1,
  kReadByPostOut = 1u << 2,
  kReadByNormalize = 1u << 3,
};

// One job field or box, defined once for the window, the batch front end
// and the tests.
struct FieldEntry {
  FieldGroup group = FieldGroup::kBound;
  int index = 0;                        // in its control array
  std::string_view object_name = {};    // the widget's Qt object name
  std::string_view caption = {};        // the label beside a field, a box's own text
  std::string_view default_text = {};   // text fields only
  bool ticked = false;                  // boxes only: ticked at start
  std::string_view option = {};         // tessary-batch's option (without "--")
  std::string_view untick_option = {};  // for a box ticked at start: the option that unticks it
  std::string_view option_note = {};    // added to the option's help line, in brackets
  std::string_view tooltip = {};
  unsigned read_by = kReadByNone;  // FieldReader flags
};

// In the order tessary-batch --help lists the options: the text fields, the
// colour boxes, the direction boxes, the filter boxes, "Use Cutter Comp.".
// clang-format off
inline constexpr FieldEntry kFieldTable[] = {
    {.group = FieldGroup::kBound, .index = 0, .object_name = "txt_bound_0", .caption = "Left X:",
     .default_text = "0", .option = "left-x", .tooltip = "The X of the part's left edge, in the units of the machine", .read_by = kReadByGenerateVertices},
    {.group = FieldGroup::kBound, .index = 1, .object_name = "txt_bound_1", .caption = "Bottom Y:",
     .default_text = "0", .option = "bottom-y", .tooltip = "The Y of the part's bottom edge", .read_by = kReadByGenerateVertices},
    {.group = FieldGroup::kBound, .index = 2, .object_name = "txt_bound_2", .caption = "Width:",
     .default_text = "1", .option = "width", .tooltip = "The part's size along X; Normalize Width sets it from Height and the picture's shape", .read_by = kReadByGenerateVertices | kReadByNormalize},
    {.group = FieldGroup::kBound, .index = 3, .object_name = "txt_bound_3", .caption = "Height:",
     .default_text = "1", .option = "height", .tooltip = "The part's size along Y; Normalize Height sets it from Width and the picture's shape", .read_by = kReadByGenerateVertices | kReadByNormalize},
    {.group = FieldGroup::kBound, .index = 4, .object_name = "txt_bound_4", .caption = "Z Clearance:",
     .default_text = "0.1", .option = "z-clearance", .tooltip = "The Z the cutter rises to between passes; above Z Stock Top", .read_by = kReadByPostOut},
    {.group = FieldGroup::kBound, .index = 5, .object_name = "txt_bound_5", .caption = "Z Stock Top:",
     .default_text = "0", .option = "z-stock-top", .tooltip = "The Z of the top of the stock: the height of the brightest colour", .read_by = kReadByPostOut | kReadByApplyFilters},
    {.group = FieldGroup::kBound, .index = 6, .object_name = "txt_bound_6", .caption = "Z Bottom:",
     .default_text = "-.1", .option = "z-bottom", .tooltip = "The Z of the deepest cut: the height of the darkest colour; below Z Stock Top", .read_by = kReadByPostOut | kReadByApplyFilters},
    {.group = FieldGroup::kBound, .index = 7, .object_name = "txt_bound_7", .caption = "Horz. Cuts:",
     .default_text = "50", .option = "horz-cuts", .tooltip = "How many grid points across the part (10 or more)", .read_by = kReadByGenerateVertices},
    {.group = FieldGroup::kBound, .index = 8, .object_name = "txt_bound_8", .caption = "Vert. Cuts:",
     .default_text = "50", .option = "vert-cuts", .tooltip = "How many grid points up the part (10 or more)", .read_by = kReadByGenerateVertices},
    // "plung" is spelt so on purpose: the tooltip is kept word for word as
    // users have always seen it. Do not correct it.
    {.group = FieldGroup::kBound, .index = 9, .object_name = "txt_bound_9", .caption = "Max Dip:",
     .default_text = ".01", .option = "max-dip",
     .tooltip = "The maximum amount the cutter will plung between steps", .read_by = kReadByPostOut},
    {.group = FieldGroup::kBound, .index = 10, .object_name = "txt_bound_10", .caption = "Max Rise:",
     .default_text = ".01", .option = "max-rise", .tooltip = "The largest rise of the cutter between steps; a larger one is split", .read_by = kReadByPostOut},
    // The cutting feed of a dialect other than plain; plain writes no feed.
    {.group = FieldGroup::kBound, .index = 11, .object_name = "txt_bound_11", .caption = "Feed Rate:",
     .default_text = "15.", .option = "feed-rate", .tooltip = "The cutting feed, written by the controller dialects that take one", .read_by = kReadByPostOut},
    {.group = FieldGroup::kBound, .index = 12, .object_name = "txt_bound_12", .caption = "Cutter Dia.:",
     .default_text = ".0625", .option = "cutter-dia", .tooltip = "The diameter of the ball-nosed cutter, for Use Cutter Comp.", .read_by = kReadByApplyFilters},

    {.group = FieldGroup::kColor, .index = 0, .object_name = "chk_color_0", .caption = "Invert Red",
     .option = "invert-red",
     .tooltip = "Red counts downwards: a red pixel gives a low point", .read_by = kReadByGenerateVertices},
    {.group = FieldGroup::kColor, .index = 1, .object_name = "chk_color_1", .caption = "Invert Green",
     .option = "invert-green",
     .tooltip = "Green counts downwards: a green pixel gives a low point", .read_by = kReadByGenerateVertices},
    {.group = FieldGroup::kColor, .index = 2, .object_name = "chk_color_2", .caption = "Invert Blue",
     .option = "invert-blue",
     .tooltip = "Blue counts downwards: a blue pixel gives a low point", .read_by = kReadByGenerateVertices},
    {.group = FieldGroup::kColor, .index = 3, .object_name = "chk_color_3", .caption = "Ignore Red",
     .option = "ignore-red",
     .tooltip = "Leave red out of the height", .read_by = kReadByGenerateVertices},
    {.group = FieldGroup::kColor, .index = 4, .object_name = "chk_color_4", .caption = "Ignore Green",
     .option = "ignore-green",
     .tooltip = "Leave green out of the height", .read_by = kReadByGenerateVertices},
    {.group = FieldGroup::kColor, .index = 5, .object_name = "chk_color_5", .caption = "Ignore Blue",
     .option = "ignore-blue",
     .tooltip = "Leave blue out of the height", .read_by = kReadByGenerateVertices},

    {.group = FieldGroup::kDir, .index = 0, .object_name = "chk_dir_0", .caption = "Cut up", .ticked = true,
     .option = "cut-up", .untick_option = "no-cut-up",
     .tooltip = "Write passes along Y, going up", .read_by = kReadByPostOut},
    {.group = FieldGroup::kDir, .index = 1, .object_name = "chk_dir_1", .caption = "Cut down",
     .option = "cut-down",
     .tooltip = "Write passes along Y, going down", .read_by = kReadByPostOut},
    {.group = FieldGroup::kDir, .index = 2, .object_name = "chk_dir_2", .caption = "Cut left",
     .option = "cut-left",
     .tooltip = "Write passes along X, going left", .read_by = kReadByPostOut},
    {.group = FieldGroup::kDir, .index = 3, .object_name = "chk_dir_3", .caption = "Cut right",
     .option = "cut-right",
     .tooltip = "Write passes along X, going right", .read_by = kReadByPostOut},

    {.group = FieldGroup::kFilter, .index = 0, .object_name = "chk_filter_0", .caption = "Height Squared",
     .option = "height-squared",
     .tooltip = "Square each height: deepens the dark parts", .read_by = kReadByApplyFilters},
    {.group = FieldGroup::kFilter, .index = 1, .object_name = "chk_filter_1", .caption = "Invert",
     .option = "invert",
     .tooltip = "Turn the heights upside down: light becomes deep", .read_by = kReadByApplyFilters},
    {.group = FieldGroup::kFilter, .index = 2, .object_name = "chk_filter_2", .caption = "Top-Bottom Amp",
     .option = "top-bottom-amp",
     .tooltip = "Stretch the heights to fill the whole Z range", .read_by = kReadByApplyFilters},
    {.group = FieldGroup::kFilter, .index = 3, .object_name = "chk_filter_3", .caption = "Height Rooted",
     .option = "height-rooted",
     .tooltip = "Take the square root of each height: lifts the dark parts", .read_by = kReadByApplyFilters},

    {.group = FieldGroup::kCutterComp, .index = 0, .object_name = "chk_cuttercomp",
     .caption = "Use Cutter Comp.", .option = "cutter-comp", .option_note = "the radius is --cutter-dia",
     .tooltip = "Lift the heights so a ball-nosed cutter of Cutter Dia. does not cut into its neighbours",
     .read_by = kReadByApplyFilters},
};
// clang-format on

// The row of a control: FieldEntryOf(FieldGroup::kDir, kCutLeft).
constexpr const FieldEntry& FieldEntryOf(FieldGroup group, int index) {
  std::size_t row = 0;
  while (kFieldTable[row].group != group) ++row;
  return kFieldTable[row + static_cast<std::size_t>(index)];
}

// The caption Label6(index) beside a field, and the field's default text.
std::string_view FieldCaption(int index);
std::string_view FieldDefault(int index);
std::string_view FieldTooltip(int index);  // empty when the field has none
std::string_view ColorCaption(int index);
std::string_view FilterCaption(int index);
std::string_view DirCaption(int index);
inline constexpr std::string_view kCutterCompCaption = FieldEntryOf(FieldGroup::kCutterComp, 0).caption;
inline constexpr std::string_view kMaxDipTip = FieldEntryOf(FieldGroup::kBound, kMaxDip).tooltip;

// The row whose option or untick option is `option`, or null.
const FieldEntry* FindFieldOption(std::string_view option);

// Applies one tessary-batch field option, named without "--": a text
// field's option sets its text to `value` exactly; a box's option ticks it
// and its untick option unticks it, with an empty value. False, with the
// fields unchanged, for a name that is no field option or a box given a
// value.
bool ApplyFieldOption(FieldValues& fields, std::string_view option, std::string_view value);

}  // namespace tessary
