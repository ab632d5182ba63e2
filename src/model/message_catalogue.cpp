#include "model/message_catalogue.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <new>

namespace tessary {
namespace {

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

Message Refusal(std::string text) { return Message{Severity::kRefusal, std::move(text)}; }

std::string GridName(long long nx, long long ny) {
  return "The grid of " + std::to_string(nx) + " x " + std::to_string(ny) + " cuts";
}

}  // namespace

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
  if (std::isnan(value))
    return Refusal("A coordinate of the toolpath is not a number: " + std::string(quantity) + ".");
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return Refusal("A coordinate of the toolpath lies outside -32768 ... 32767: " + std::string(quantity) +
                 " " + std::string(text, result.ptr) + ".");
}

Message WriteFailure(std::string_view path, std::string_view reason) {
  return Refusal("Could not write " + Quoted(path) + ": " + std::string(reason));
}

Message WriteFailure(std::string_view path, std::string_view reason, std::string_view earlier,
                     std::string_view kept_as) {
  Message message = WriteFailure(path, reason);
  message.text += " The earlier " + Quoted(earlier) + " is kept as " + Quoted(kept_as) + ".";
  return message;
}

Message BackupLeftMessage(std::string_view backup, std::string_view reason) {
  return Message{Severity::kWarning,
                 "The earlier file is left behind as " + Quoted(backup) + ": " + std::string(reason)};
}

Message UnexpectedErrorMessage(std::string_view what) { return Refusal(std::string(what)); }

bool RunReportingErrors(MessageSink& messages, const std::function<bool()>& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    messages.Show(kNoMemoryMessage);
  } catch (const std::exception& error) {
    messages.Show(UnexpectedErrorMessage(error.what()));
  }
  return false;
}

}  // namespace tessary
