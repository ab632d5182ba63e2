#pragma once

// Every message the program shows, each defined once with its severity:
// fixed texts as constants, texts with a part that varies as functions.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/messages.h"

namespace tessary {

struct MovedJobPath;

// A message whose text never varies. Shown as is: sink.Show(kNoImageMessage).
struct FixedMessage {
  Severity severity;
  std::string_view text;
  bool quiet_in_batch = false;

  operator Message() const { return Message{severity, std::string(text), quiet_in_batch}; }
};

// Information: the command did what it was asked.
// The batch front end keeps the load's confirmation quiet.
inline constexpr FixedMessage kMatrixCreatedMessage{Severity::kInformation, "Matrix Created Successfully",
                                                    true};
inline constexpr FixedMessage kPostingCompleteMessage{Severity::kInformation, "posting complete"};

// Warnings: cutter compensation is skipped, the heights stay as the filters
// left them and the command goes on.
inline constexpr FixedMessage kRadiusMessage{Severity::kWarning,
                                             "The radius for cutter compensation must be more than zero."};
inline constexpr FixedMessage kZRangeTooSmallMessage{
    Severity::kWarning,
    "The Z range (\"Z Stock Top:\" minus \"Z Bottom:\") is too small for cutter compensation."};
inline constexpr FixedMessage kZRangeTooLargeMessage{
    Severity::kWarning,
    "The Z range (\"Z Stock Top:\" minus \"Z Bottom:\") is too large for cutter compensation."};
inline constexpr FixedMessage kCompensationMemoryMessage{
    Severity::kWarning, "There is not enough memory for cutter compensation."};

// Refusals: the command ends and every existing file is as it was.
inline constexpr FixedMessage kNoImageMessage{Severity::kRefusal,
                                              "You must load an image before any operations can be done!"};
inline constexpr FixedMessage kNoPictureMessage{Severity::kRefusal, "An image has to be selected first..."};
inline constexpr FixedMessage kLoadFailedMessage{Severity::kRefusal, "ERROR! Problem Loading image!"};
inline constexpr FixedMessage kBmpTooLargeMessage{
    Severity::kRefusal, "The picture is larger than 16384 x 16384 pixels, which this reader cannot load."};
inline constexpr FixedMessage kAllColorsIgnoredMessage{
    Severity::kRefusal, "No heightmap can be created when all three colors are ignored."};
inline constexpr FixedMessage kPartSizeMessage{Severity::kRefusal,
                                               "The width and height must be more than zero."};
inline constexpr FixedMessage kTooFewCutsMessage{Severity::kRefusal, "The number of cuts must be 10 or more"};
inline constexpr FixedMessage kNoDirectionMessage{Severity::kRefusal,
                                                  "You must have at least one direction of cut selected"};
inline constexpr FixedMessage kNoFileMessage{Severity::kRefusal, "No file selected"};
inline constexpr FixedMessage kBottomMessage{Severity::kRefusal,
                                             "The bottom depth must be less than the top of stock"};
inline constexpr FixedMessage kClearanceMessage{Severity::kRefusal,
                                                "the clearance on Z must be more than the top of stock"};
inline constexpr FixedMessage kDipMessage{
    Severity::kRefusal,
    "the maximum dip must be more than zero. it can be set to a large number to nullify max dip"};
inline constexpr FixedMessage kRiseMessage{
    Severity::kRefusal,
    "the maximum rise must be more than zero. it can be set to a large number to nullify max rise"};
inline constexpr FixedMessage kNoGridMessage{Severity::kRefusal, "There is no vertex grid to post."};
inline constexpr FixedMessage kNoMemoryMessage{Severity::kRefusal,
                                               "There is not enough memory for this job."};
// The machine dialects' settings (the batch front end refuses most of
// these as usage errors before a job starts).
inline constexpr FixedMessage kFeedTooLargeMessage{
    Severity::kRefusal, "The \"Feed Rate:\" must be at most 32767 units per minute."};
inline constexpr FixedMessage kPlungeFeedMessage{
    Severity::kRefusal, "The plunge feed must be more than zero and at most 32767 units per minute."};
inline constexpr FixedMessage kSpindleMessage{
    Severity::kRefusal, "The spindle speed must be a whole number of revolutions per minute, 1 to 1000000."};
inline constexpr FixedMessage kDwellMessage{Severity::kRefusal, "The dwell must be 0 to 3600 seconds."};
inline constexpr FixedMessage kToleranceMessage{Severity::kRefusal, "The tolerance must be 0 to 1."};
inline constexpr FixedMessage kStoppedMessage{Severity::kRefusal,
                                              "The job was stopped; no file was changed."};

// "The number in "CAPTION" is too large."; a refusal unless the caller skips
// one stage only and goes on.
Message NumberTooLargeMessage(std::string_view caption, Severity severity = Severity::kRefusal);
// A dialect that writes feeds was asked for with no usable "Feed Rate:".
Message FeedRateMessage(std::string_view dialect);
// Normalize Height or Width would write a value without a coordinate text.
Message NormalizedOutsideMessage(std::string_view caption);
// The cut counts: more than `most`, a grid too large for memory, a grid of
// more than `most_points` points.
Message TooManyCutsMessage(long long most);
Message GridMemoryMessage(long long nx, long long ny);
Message TooManyPointsMessage(long long nx, long long ny, long long most_points);
// A number of the toolpath without a coordinate text: `quantity` is "X",
// "Y", "Z" or "Z Clearance"; NaN says it is not a number, any other value is
// named as the shortest text that reads back as it.
Message CoordinateMessage(std::string_view quantity, float value);
// The length of the well-formed UTF-8 character that starts at bytes[at],
// or 0 when the byte there starts none.
std::size_t Utf8CharLength(std::string_view bytes, std::size_t at);
// A file name in double quotes for a message, on one line and readable
// whatever its bytes: a newline, tab or carriage return shows as \n, \t,
// \r, any other control character as \x1B (or \u0085 and the like for
// those beyond ASCII), and a byte that is not part of well-formed UTF-8 as
// \xE9. Every message that names a file names it this way.
std::string QuotedPath(std::string_view path);
// "Could not write "PATH": REASON".
Message WriteFailure(std::string_view path, std::string_view reason);
// The same when the earlier file at `earlier` could not be brought back
// and is kept at `kept_as`.
Message WriteFailure(std::string_view path, std::string_view reason, std::string_view earlier,
                     std::string_view kept_as);
// Both files are in place, but the earlier file moved aside to backup could
// not be deleted for `reason`.
Message BackupLeftMessage(std::string_view backup, std::string_view reason);
inline constexpr std::string_view kPreviewTooLargeReason = "the preview is too large for a picture.";
inline constexpr std::string_view kPngFailedReason = "the PNG could not be written";
// The desktop program's own refusals. The toolpath or its line file would
// be written over the picture the job reads.
Message ToolpathOverPictureMessage(std::string_view picture);
// A file dropped on a window that is neither a picture nor a job file.
Message DroppedFileMessage(std::string_view path);
// Why a HEIC or AVIF photo does not load, and what to do about it.
inline constexpr std::string_view kHeifNotRead =
    "a HEIC or AVIF picture (as phones save them), which no image plugin here reads: save it as JPEG or PNG "
    "first";
// A HEIC or AVIF photo dropped on a window: no image plugin here reads one.
Message DroppedHeifMessage(std::string_view path);
// A job file that cannot be read; `detail` names the line and the entry.
Message JobFileMessage(std::string_view path, std::string_view detail);
// The picture a job file names is not there; the fields are filled all the same.
Message JobPictureMissingMessage(std::string_view job, std::string_view picture);

// A picture or toolpath of a job file taken from beside it.
std::string JobPathMovedNote(const MovedJobPath& moved);

// An error nothing else foresaw, in the words of what caught it.
Message UnexpectedErrorMessage(std::string_view what);

// Runs work, turning what it throws into a message, so that no error ends
// the program: running out of memory becomes kNoMemoryMessage, any other
// error its own text. Returns what work returned, or false when it threw.
bool RunReportingErrors(MessageSink& messages, const std::function<bool()>& work);

// The start of compensation's status text, the percentage follows.
// "comensation" is spelt so on purpose: the status line has always read
// this way. Do not correct it.
inline constexpr std::string_view kCompensationProgressText = "Performing cutter comensation:";

}  // namespace tessary
