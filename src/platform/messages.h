#pragma once

#include <string>
#include <utility>

namespace tessary {

// How a message bears on the command that shows it: information leaves it
// a success, a warning says part of the job was skipped while the rest went
// on, a refusal ends the command.
enum class Severity { kInformation, kWarning, kRefusal };

struct Message {
  Message() = default;
  Message(Severity severity, std::string text, bool quiet_in_batch = false)
      : severity(severity), text(std::move(text)), quiet_in_batch(quiet_in_batch) {}

  Severity severity = Severity::kRefusal;
  std::string text;
  // A confirmation that a front end without a window leaves unsaid (the
  // window shows it like any other message).
  bool quiet_in_batch = false;
  // Why, when more can be said than the text does (the cause a picture
  // would not load): the batch front end prints it on a line of its own
  // after the text, the window under the text and in the status bar.
  std::string detail;
};

// A modal box with a single OK button and no icon; returns when dismissed.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Show(const Message& message) = 0;
};

// Lets all pending window events run once.
class EventPass {
 public:
  virtual ~EventPass() = default;
  virtual void Run() = 0;
};

// Long work reports how many of its steps it has begun. Reports may skip
// counts but never go backwards, and the last one has begun == total.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual void Report(long long begun, long long total) = 0;
  // Asked between rows of long work: true when the user wants the job
  // stopped. A stopped job leaves every existing file as it was.
  virtual bool StopRequested() const { return false; }
};

// For callers that have no window: nothing to run, nothing to show.
class NoEvents final : public EventPass {
 public:
  void Run() override {}
};

class NoProgress final : public Progress {
 public:
  void Report(long long, long long) override {}
};

}  // namespace tessary
