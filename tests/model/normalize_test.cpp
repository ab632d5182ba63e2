/*
 * Checks how one part dimension is worked out from the other through the picture's aspect ratio. A
 * case builds a WorkingState with a picture size, puts text into one bound field, calls
 * NormalizeWidth or NormalizeHeight and reads the other field back. Numbers pass through the
 * fields as text, so the expected values fix the formatting as well as the arithmetic. A refusal
 * is recognised by its message and by both fields keeping their text.
 */
#include "model/normalize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "model/field_values.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"

namespace tessary {
namespace {

using testing::RecordingMessages;

// A zero in either dimension gives a state whose picture does not count as loaded; the refusal
// cases build theirs this way.
WorkingState Picture(int width, int height) {
  WorkingState state;
  state.ImageWidth = width;
  state.ImageHeight = height;
  state.ImageLoaded = width > 0 && height > 0;
  return state;
}

TEST(Normalize, GivesThePartThePicturesAspectRatio) {
  WorkingState state = Picture(200, 100);
  FieldValues fields;
  fields.bound[kPartHeight] = "2";
  RecordingMessages messages;

  // The width becomes 2 x 200 / 100 = 4. Going back from it gives 4 x 100 / 200 = 2, so the height
  // keeps its value and only its text changes, from "2" to "2.".
  NormalizeWidth(state, fields, messages);
  EXPECT_EQ(fields.bound[kPartWidth], "4.");
  NormalizeHeight(state, fields, messages);
  EXPECT_EQ(fields.bound[kPartHeight], "2.");

  fields.bound[kPartWidth] = "1";
  NormalizeHeight(state, fields, messages);
  EXPECT_EQ(fields.bound[kPartHeight], "0.5");
  EXPECT_TRUE(messages.shown.empty());
}

TEST(Normalize, RoundsTheRatioTimesTheFieldToSingleThenWritesCoordinateText) {
  WorkingState state = Picture(3, 7);
  FieldValues fields;
  fields.bound[kPartWidth] = "1.1";
  RecordingMessages messages;
  NormalizeHeight(state, fields, messages);
  // float((7.0 / 3) x float(1.1)) = 2.5666668..., four places.
  EXPECT_EQ(fields.bound[kPartHeight], "2.5667");
}

TEST(Normalize, AFieldWithoutANumberReadsAsZero) {
  WorkingState state = Picture(200, 100);
  FieldValues fields;
  fields.bound[kPartWidth] = "abc";
  RecordingMessages messages;
  NormalizeHeight(state, fields, messages);
  EXPECT_EQ(fields.bound[kPartHeight], "0.");
  EXPECT_TRUE(messages.shown.empty());
}

TEST(Normalize, RefusalsLeaveTheFieldAsItIs) {
  // 1e999 overflows a double, while 1e39 fits one but not a float, which ends near 3.4e38. The
  // last two cases have readable input and fail on the result: 20000 x 200 / 100 = 40000 and -40 x
  // 1000 / 1 = -40000.
  const struct {
    const char* what;
    int width, height;
    std::string given;
    bool height_from_width;
    std::string message;
  } cases[] = {
      {"no picture, height", 0, 0, "2", true, std::string(kNoImageMessage.text)},
      {"no picture, width", 0, 0, "2", false, std::string(kNoImageMessage.text)},
      {"a picture without height", 5, 0, "2", false, std::string(kNoImageMessage.text)},
      {"infinite width", 200, 100, "1e999", true, "The number in \"Width:\" is too large."},
      {"height beyond single precision", 200, 100, "1e39", false, "The number in \"Height:\" is too large."},
      {"result beyond range", 200, 100, "20000", false,
       "The new value of \"Width:\" lies outside -32768 ... 32767; the field is left as it was."},
      {"result beyond range, negative", 1, 1000, "-40", true,
       "The new value of \"Height:\" lies outside -32768 ... 32767; the field is left as it was."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorkingState state = Picture(c.width, c.height);
    FieldValues fields;
    const int from = c.height_from_width ? kPartWidth : kPartHeight;
    const int to = c.height_from_width ? kPartHeight : kPartWidth;
    fields.bound[from] = c.given;
    // No case works out to 7.5, so a write to the target field would show.
    fields.bound[to] = "7.5";
    RecordingMessages messages;

    if (c.height_from_width)
      NormalizeHeight(state, fields, messages);
    else
      NormalizeWidth(state, fields, messages);
    EXPECT_EQ(fields.bound[to], "7.5");
    EXPECT_EQ(fields.bound[from], c.given);
    EXPECT_EQ(messages.shown, std::vector<std::string>{c.message});
  }
}

}  // namespace
}  // namespace tessary
