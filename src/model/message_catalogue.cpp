/*
 * Builds the messages whose text varies, joining fixed wording with captions, numbers and file
 * names, and setting the severity that goes with each. Most are refusals made through one helper,
 * while a few take their severity from the caller or are warnings. File names with arbitrary bytes
 * are made printable by QuotedPath, which relies on Utf8CharLength to find where each character
 * ends. RunReportingErrors stands apart: it runs a piece of work and shows a message for a
 * standard exception that escapes it.
 */
#include "model/message_catalogue.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <new>

#include "model/job_file.h"

namespace tessary {
namespace {

// Copies the text unchanged between the quotes, so control characters and stray bytes pass
// through, unlike in QuotedPath.
std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

void AppendHex(std::string& text, const char* prefix, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text += prefix;
  // The highest digit comes first: 0x1B with 2 digits shifts by 4, then by 0, giving "1" and "B".
  // Bits above the requested digits are dropped.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xfu];
}

// The code point of the well-formed character of `length` bytes at `at`.
unsigned CodePoint(std::string_view bytes, std::size_t at, std::size_t length) {
  // The length must be what Utf8CharLength returned, 1 to 4, since it indexes the masks and the
  // bytes are not checked again. For C2 85 the lead leaves 2, and (2 << 6) | 5 is 0x85.
  static constexpr unsigned kLeadMask[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  unsigned point = static_cast<unsigned char>(bytes[at]) & kLeadMask[length];
  for (std::size_t k = 1; k < length; ++k)
    point = (point << 6) | (static_cast<unsigned char>(bytes[at + k]) & 0x3fu);
  return point;
}

Message Refusal(std::string text) { return Message{Severity::kRefusal, std::move(text)}; }

std::string GridName(long long nx, long long ny) {
  return "The grid of " + std::to_string(nx) + " x " + std::to_string(ny) + " cuts";
}

}  // namespace

std::size_t Utf8CharLength(std::string_view bytes, std::size_t at) {
  // Bytes past the end read as 0, which lies in no continuation range, so a character cut off by
  // the end of the text is rejected without separate bounds checks.
  auto byte = [&](std::size_t k) -> unsigned {
    return at + k < bytes.size() ? static_cast<unsigned char>(bytes[at + k]) : 0u;
  };
  auto in = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
  const unsigned lead = byte(0);
  if (at >= bytes.size()) return 0;
  if (lead < 0x80) return 1;
  // The second byte's range depends on the lead: this rules out overlong
  // forms, UTF-16 surrogates and code points past U+10FFFF.
  unsigned low = 0x80, high = 0xbf;
  std::size_t length = 0;
  // C0 and C1 are left out because they could only begin overlong forms. They, a lone continuation
  // byte and anything from F5 up fall through to 0.
  if (in(lead, 0xc2, 0xdf))
    length = 2;
  else if (lead == 0xe0)
    length = 3, low = 0xa0;
  else if (lead == 0xed)
    length = 3, high = 0x9f;
  else if (in(lead, 0xe1, 0xef))
    length = 3;
  else if (lead == 0xf0)
    length = 4, low = 0x90;
  else if (lead == 0xf4)
    length = 4, high = 0x8f;
  else if (in(lead, 0xf1, 0xf3))
    length = 4;
  else
    return 0;
  // E0 9F fails here because low is A0: it would encode a point below U+0800, which two bytes
  // already hold.
  if (!in(byte(1), low, high)) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!in(byte(k), 0x80, 0xbf)) return 0;
  return length;
}

std::string QuotedPath(std::string_view path) {
  std::string quoted = "\"";
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t length = Utf8CharLength(path, at);
    // Only one byte is consumed on failure, so a good character right after it is still found: E9
    // 41 becomes \xE9 followed by A.
    if (length == 0) {
      AppendHex(quoted, "\\x", static_cast<unsigned char>(path[at]), 2);
      ++at;
      continue;
    }
    // From here the character is well formed. It is either replaced whole by one escape or copied
    // byte for byte, and both ways the loop then skips its full length.
    const unsigned point = CodePoint(path, at, length);
    if (point == '\n')
      quoted += "\\n";
    else if (point == '\t')
      quoted += "\\t";
    else if (point == '\r')
      quoted += "\\r";
    else if (point < 0x20 || point == 0x7f)
      AppendHex(quoted, "\\x", point, 2);
    // C1 controls and the line and paragraph separators, which also end
    // or garble a line.
    else if ((point >= 0x80 && point < 0xa0) || point == 0x2028 || point == 0x2029)
      AppendHex(quoted, "\\u", point, 4);
    else
      quoted.append(path, at, length);
    at += length;
  }
  return quoted + '"';
}

Message NumberTooLargeMessage(std::string_view caption, Severity severity) {
  return Message{severity, "The number in " + Quoted(caption) + " is too large."};
}

Message NormalizedOutsideMessage(std::string_view caption) {
  return Refusal("The new value of " + Quoted(caption) +
                 " lies outside -32768 ... 32767; the field is left as it was.");
}

Message TooManyCutsMessage(long long most) {
  return Refusal("The number of cuts is too large: at most " + std::to_string(most) + " are possible.");
}

Message GridMemoryMessage(long long nx, long long ny) {
  return Refusal(GridName(nx, ny) + " is too large for this computer's memory.");
}

Message TooManyPointsMessage(long long nx, long long ny, long long most_points) {
  return Refusal(GridName(nx, ny) + " has too many points: at most " + std::to_string(most_points) +
                 " are possible.");
}

Message CoordinateMessage(std::string_view quantity, float value) {
  // NaN has to be caught first, as it lies on neither side of the range the other text names.
  if (std::isnan(value))
    return Refusal("A coordinate of the toolpath is not a number: " + std::string(quantity) + ".");
  char text[32];
  // Converting the float itself, without widening it to double, keeps the text short: 40000.1f
  // shows as 40000.1 rather than 40000.1015625.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return Refusal("A coordinate of the toolpath lies outside -32768 ... 32767: " + std::string(quantity) +
                 " " + std::string(text, result.ptr) + ".");
}

Message ToolpathOverPictureMessage(std::string_view picture) {
  return Refusal("The toolpath and its line file cannot be written over the picture " + QuotedPath(picture) +
                 "; choose another name for the toolpath.");
}

Message DroppedFileMessage(std::string_view path) {
  return Refusal(QuotedPath(path) +
                 " is not a picture (.jpg, .jpeg, .bmp, .png, .gif, .tif, .tiff, .webp), a job file "
                 "(.tessary) or a G-code file to check (.nc, .ngc, .gcode, .gc, .tap, .cnc), so it cannot "
                 "be opened here.");
}

Message DroppedHeifMessage(std::string_view path) {
  return Refusal(QuotedPath(path) + " is " + std::string(kHeifNotRead) + ".");
}

Message JobFileMessage(std::string_view path, std::string_view detail) {
  // The full stop after detail is added here, so detail comes without one. The closing sentence
  // holds only if the caller left the fields alone.
  return Refusal("The job file " + QuotedPath(path) + " cannot be opened: " + std::string(detail) +
                 ". Nothing was changed.");
}

Message JobPictureMissingMessage(std::string_view job, std::string_view picture) {
  return Refusal("The picture " + QuotedPath(picture) + " of the job file " + QuotedPath(job) +
                 " is not there. The fields are filled from the job; choose the picture with \"...\".");
}

// The texts differ because a picture must already exist, while a toolpath is still to be written
// and only its folder can be missing.
std::string JobPathMovedNote(const MovedJobPath& moved) {
  if (moved.picture)
    return "The job's picture " + QuotedPath(moved.named) +
           " is not there; it is taken from beside the job file: " + QuotedPath(moved.taken) + ".";
  return "The folder of the job's toolpath " + QuotedPath(moved.named) +
         " is not there; the toolpath is written beside the job file: " + QuotedPath(moved.taken) + ".";
}

Message WriteFailure(std::string_view path, std::string_view reason) {
  return Refusal("Could not write " + QuotedPath(path) + ": " + std::string(reason));
}

Message WriteFailure(std::string_view path, std::string_view reason, std::string_view earlier,
                     std::string_view kept_as) {
  // The second sentence follows reason directly, so the full stop between them has to come from
  // reason.
  Message message = WriteFailure(path, reason);
  message.text += " The earlier " + QuotedPath(earlier) + " is kept as " + QuotedPath(kept_as) + ".";
  return message;
}

Message BackupLeftMessage(std::string_view backup, std::string_view reason) {
  return Message{Severity::kWarning,
                 "The earlier file is left behind as " + Quoted(backup) + ": " + std::string(reason)};
}

Message UnexpectedErrorMessage(std::string_view what) { return Refusal(std::string(what)); }

bool RunReportingErrors(MessageSink& messages, const std::function<bool()>& work) {
  // bad_alloc derives from std::exception, so its handler has to stand first, or running out of
  // memory would show the library's own text instead of the fixed message.
  try {
    // A false returned by work passes through without a message, so work has to report its own
    // refusals. The caller cannot tell that false from one caused by an exception.
    return work();
  } catch (const std::bad_alloc&) {
    messages.Show(kNoMemoryMessage);
  } catch (const std::exception& error) {
    messages.Show(UnexpectedErrorMessage(error.what()));
  }
  return false;
}

Message FeedRateMessage(std::string_view dialect) {
  return {Severity::kRefusal, "The \"Feed Rate:\" must be a number more than zero to write a " +
                                  std::string(dialect) + " toolpath: it is the cutting feed in units per minute."};
}

}  // namespace tessary
