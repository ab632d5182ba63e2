/*
 * Checks the severity and the exact wording of the messages shown to the user. Fixed messages are
 * compared one by one with a table, and the functions that build a text around a varying part are
 * called with sample values. Paths go through QuotedPath, so a message stays on one readable line
 * whatever bytes a file name holds. The last test follows a severity through RequireFinite to the
 * recorder that stands in for the user interface.
 */
#include "model/message_catalogue.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "fakes.h"
#include "model/job_settings.h"

namespace tessary {
namespace {

// The severity decides what a front end without a window does: only the
// compensation messages let the job go on, and only the load's confirmation
// is kept quiet.
TEST(MessageCatalogue, SeverityOfEveryFixedMessage) {
  const struct {
    FixedMessage message;
    Severity severity;
  } cases[] = {
      {kMatrixCreatedMessage, Severity::kInformation},
      {kPostingCompleteMessage, Severity::kInformation},
      {kRadiusMessage, Severity::kWarning},
      {kZRangeTooSmallMessage, Severity::kWarning},
      {kZRangeTooLargeMessage, Severity::kWarning},
      {kCompensationMemoryMessage, Severity::kWarning},
      {kNoImageMessage, Severity::kRefusal},
      {kNoPictureMessage, Severity::kRefusal},
      {kLoadFailedMessage, Severity::kRefusal},
      {kAllColorsIgnoredMessage, Severity::kRefusal},
      {kPartSizeMessage, Severity::kRefusal},
      {kTooFewCutsMessage, Severity::kRefusal},
      {kNoDirectionMessage, Severity::kRefusal},
      {kNoFileMessage, Severity::kRefusal},
      {kBottomMessage, Severity::kRefusal},
      {kClearanceMessage, Severity::kRefusal},
      {kDipMessage, Severity::kRefusal},
      {kRiseMessage, Severity::kRefusal},
      {kNoGridMessage, Severity::kRefusal},
      {kNoMemoryMessage, Severity::kRefusal},
      {kStoppedMessage, Severity::kRefusal},
  };
  for (const auto& c : cases) {
    // A fixed message is converted to the general type first, so the checks cover what a front end
    // would receive and not just the constant.
    const Message shown = c.message;
    EXPECT_EQ(shown.severity, c.severity) << shown.text;
    EXPECT_EQ(shown.text, c.message.text);
    EXPECT_EQ(shown.quiet_in_batch, c.message.text == "Matrix Created Successfully") << shown.text;
  }
  // Messages built at run time are refusals too, whichever arguments they are given, including the
  // longer form of WriteFailure.
  for (const Message& m :
       {NormalizedOutsideMessage("Width:"), TooManyCutsMessage(9), GridMemoryMessage(1, 2),
        TooManyPointsMessage(1, 2, 3), CoordinateMessage("X", 1e6f), WriteFailure("a", "b"),
        WriteFailure("a", "b", "c", "d"), UnexpectedErrorMessage("x"), NumberTooLargeMessage("c")})
    EXPECT_EQ(m.severity, Severity::kRefusal) << m.text;
}

TEST(MessageCatalogue, TextsWithAVaryingPart) {
  EXPECT_EQ(WriteFailure("/a/job.nc.cdl", "No space left on device").text,
            "Could not write \"/a/job.nc.cdl\": No space left on device");
  // With four arguments the text also says where the earlier file was kept, so the user can find
  // it again after a failed write.
  EXPECT_EQ(WriteFailure("/a/job.nc.cdl", "Permission denied", "/a/job.nc", "/a/job.nc.tmp-1").text,
            "Could not write \"/a/job.nc.cdl\": Permission denied The earlier \"/a/job.nc\" is kept as "
            "\"/a/job.nc.tmp-1\".");
  EXPECT_EQ(CoordinateMessage("Z", 40000.5f).text,
            "A coordinate of the toolpath lies outside -32768 ... 32767: Z 40000.5.");
  EXPECT_EQ(CoordinateMessage("Y", -1e30f).text,
            "A coordinate of the toolpath lies outside -32768 ... 32767: Y -1e+30.");
  // Not-a-number gets its own wording, as it has no place inside or outside a range and no value
  // worth printing.
  EXPECT_EQ(CoordinateMessage("X", std::numeric_limits<float>::quiet_NaN()).text,
            "A coordinate of the toolpath is not a number: X.");
  EXPECT_EQ(kCompensationProgressText, "Performing cutter comensation:");
}

// A message names a file on one line and readably, whatever its bytes.
TEST(MessageCatalogue, QuotedPathEscapesWhatWouldGarbleTheLine) {
  const struct {
    std::string path, shown;
  } cases[] = {
      {"/a/job.nc", "\"/a/job.nc\""},
      {"", "\"\""},
      {"a b\"c\\d", "\"a b\"c\\d\""},  // printable text as it is
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.nc", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.nc\""},
      {"two\nlines\tand\rreturn", "\"two\\nlines\\tand\\rreturn\""},
      {"\x1b[31mred\x7f\x01", "\"\\x1B[31mred\\x7F\\x01\""},
      {"caf\xe9.nc", "\"caf\\xE9.nc\""},                 // Latin-1
      {"\xc3", "\"\\xC3\""},                             // cut short at the end
      {"\xc3(", "\"\\xC3(\""},                           // cut short before ASCII
      {"\xc0\xaf", "\"\\xC0\\xAF\""},                    // overlong "/"
      {"\xed\xa0\x80", "\"\\xED\\xA0\\x80\""},           // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},  // past U+10FFFF
      {"\xff\xfe", "\"\\xFF\\xFE\""},
      {"c1\xc2\x85 ls\xe2\x80\xa8", "\"c1\\u0085 ls\\u2028\""},  // line breaks beyond ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(QuotedPath(c.path), c.shown);
    // The same escaping has to reach the finished message, not just the helper.
    EXPECT_EQ(WriteFailure(c.path, "No space left on device").text,
              "Could not write " + c.shown + ": No space left on device");
  }
  // The earlier file and its kept copy are escaped as well as the path that failed.
  EXPECT_EQ(WriteFailure("a\n", "Permission denied", "b\xe9", "b\xe9.tmp-1\t").text,
            "Could not write \"a\\n\": Permission denied The earlier \"b\\xE9\" is kept as "
            "\"b\\xE9.tmp-1\\t\".");
}

TEST(MessageCatalogue, RequireFiniteShowsTheSeverityItIsGiven) {
  testing::RecordingMessages messages;
  EXPECT_FALSE(
      RequireFinite(std::numeric_limits<double>::infinity(), kCutterDia, messages, Severity::kWarning));
  // Called without a severity, so the default applies, which the last check shows to be a refusal.
  EXPECT_FALSE(RequireFinite(-std::numeric_limits<double>::infinity(), kZBottom, messages));
  EXPECT_EQ(messages.shown, (std::vector<std::string>{"The number in \"Cutter Dia.:\" is too large.",
                                                      "The number in \"Z Bottom:\" is too large."}));
  // Severities are recorded in the order of the calls and line up with the texts above.
  EXPECT_EQ(messages.severities, (std::vector<Severity>{Severity::kWarning, Severity::kRefusal}));
}

}  // namespace
}  // namespace tessary
