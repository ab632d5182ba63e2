#pragma once

#include <string>
#include <string_view>

namespace tessary {

class JobFields;
class MessageSink;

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

// The caption Label6(index) beside a field, and the field's default text.
std::string_view FieldCaption(int index);
std::string_view FieldDefault(int index);
std::string_view ColorCaption(int index);
std::string_view FilterCaption(int index);
std::string_view DirCaption(int index);
inline constexpr std::string_view kCutterCompCaption = "Use Cutter Comp.";
inline constexpr std::string_view kMaxDipTip = "The maximum amount the cutter will plung between steps";

// The one rule by which a field's text becomes a number: blanks ignored
// anywhere, &H and &O prefixes, else the longest leading decimal number
// with "." as the point whatever the locale. No number reads 0; a number
// beyond double range reads as +-infinity.
double ParseNumber(std::string_view text);

// ParseNumber of txt_bound(index).
double ReadField(const JobFields& fields, int index);

// A value that cannot be computed with (+-infinity) refuses the job: shows a
// message naming the field's caption and returns false.
bool RequireFinite(double value, int index, MessageSink& messages);

}  // namespace tessary
