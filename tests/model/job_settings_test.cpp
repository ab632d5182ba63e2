/*
 * Checks how the text of a field becomes a number, which values a new job starts with, and how a
 * number that is too large is refused. ParseNumber takes the longest leading part that makes a
 * number and gives 0 if there is none, so it never reports an error itself. ReadsWhole tells
 * whether text was left over, and RequireFinite catches overflow afterwards.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "fakes.h"
#include "model/field_values.h"
#include "model/job_settings.h"

namespace tessary {
namespace {

struct NumberCase {
  const char* text;
  double value;
};

// Blanks are skipped even between digits, so "1 0" is 10. An exponent without digits is dropped,
// so "1e+" is 1. "&o8" is 0, because 8 is no octal digit.
const NumberCase kNumbers[] = {
    {"15.", 15},       {"-.1", -0.1},        {".0625", 0.0625}, {"1 0", 10},        {"12abc", 12},
    {"abc", 0},        {"", 0},              {"1,5", 1},        {"1e2", 100},       {"2.5E-1", 0.25},
    {"&H10", 16},      {"&h1f", 31},         {"&O17", 15},      {"&o8", 0},         {"&H", 0},
    {"&H7FFFFFFF", 2147483647.0},            {"&O777", 511},    {"+3", 3},          {"-", 0},
    {".", 0},          {"5.", 5},            {"1e", 1},         {"1e+", 1},         {"1E-", 1},
    {" - 2 . 5 ", -2.5},                     {"\t7\n", 7},      {"1.2.3", 1.2},     {"--1", 0},
    {"1e38", 1e38},    {"-3e38", -3e38},     {"1e-45", 1e-45},  {"12e1x", 120},     {"0x10", 0},
    {"-&H10", 0},      {"9.5", 9.5},         {"2147483647", 2147483647.0},          {"1e9", 1e9},
};

TEST(ParseNumber, ReadsTheLongestLeadingNumber) {
  for (const NumberCase& c : kNumbers) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

// What a field marks: a text the rule stops short in, or finds no number in.
TEST(ParseNumber, ReadsWholeTellsWhereTheRuleStopsShort) {
  // "1e999" counts as read whole: it overflows to infinity, but no character is left over.
  for (const char* whole : {"15.", "-.1", " - 2 . 5 ", "1e2", "&H1f", "&O17", "+3", "1e999"})
    EXPECT_TRUE(ReadsWhole(whole)) << '"' << whole << '"';
  for (const char* part : {"2,5", "1/8", "2mm", "", "abc", "1e", "1.2.3", "&o8", "&H", "-", "."})
    EXPECT_FALSE(ReadsWhole(part)) << '"' << part << '"';
}

TEST(ParseNumber, NegativeZeroAndOverflow) {
  EXPECT_TRUE(std::signbit(ParseNumber("-0")));
  EXPECT_EQ(ParseNumber("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseNumber("-1e999"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(ParseNumber("1e-999"), 0);
}

TEST(ParseNumber, PointIsThePeriodWhateverTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that the pointer
  // refers to.
  std::string saved = old ? old : "C";
  // If neither locale is installed the call changes nothing, and the checks below run in the
  // locale already set.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  EXPECT_EQ(ParseNumber("2.5"), 2.5);
  EXPECT_EQ(ParseNumber("2,5"), 2);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(JobFields, DefaultsReadAsTheWindowShowsThem) {
  const double expected[kFieldCount] = {0, 0, 1, 1, 0.1, 0, -0.1, 50, 50, 0.01, 0.01, 15, 0.0625};
  FieldValues fields;
  for (int i = 0; i < kFieldCount; ++i) {
    EXPECT_EQ(ReadField(fields, i), expected[i]) << FieldCaption(i);
    EXPECT_LE(FieldDefault(i).size(), size_t(kMaxFieldLength));
  }
  for (int i = 0; i < kDirBoxCount; ++i) EXPECT_EQ(fields.DirChecked(i), i == kCutUp);
  for (int i = 0; i < kColorBoxCount; ++i) EXPECT_FALSE(fields.ColorChecked(i));
  for (int i = 0; i < kFilterBoxCount; ++i) EXPECT_FALSE(fields.FilterChecked(i));
  EXPECT_FALSE(fields.CutterCompChecked());
  EXPECT_EQ(fields.PicName(), "");
  EXPECT_EQ(fields.OutFile(), "");
}

TEST(JobFields, NonFiniteValueRefusesNamingTheCaption) {
  testing::RecordingMessages messages;
  EXPECT_TRUE(RequireFinite(1e308, kPartWidth, messages));
  EXPECT_FALSE(RequireFinite(ParseNumber("-1e999"), kZBottom, messages));
  // Exactly one message: the finite 1e308 passed without showing anything.
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], "The number in \"Z Bottom:\" is too large.");
}

}  // namespace
}  // namespace tessary
