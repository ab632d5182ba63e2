#pragma once

// Small recording stand-ins for the platform interfaces.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/messages.h"

namespace tessary::testing {

// Keeps each message's text in `shown` and its severity beside it; calls
// on_show (when set) as the message is shown.
class RecordingMessages final : public MessageSink {
 public:
  void Show(const Message& message) override {
    shown.push_back(message.text);
    severities.push_back(message.severity);
    if (on_show) on_show(message);
  }
  std::vector<std::string> shown;
  std::vector<Severity> severities;
  std::function<void(const Message&)> on_show;
};

class CountingEvents final : public EventPass {
 public:
  void Run() override { ++runs; }
  int runs = 0;
};

class RecordingProgress final : public Progress {
 public:
  void Report(long long begun, long long total) override { reports.emplace_back(begun, total); }
  std::vector<std::pair<long long, long long>> reports;
};

}  // namespace tessary::testing
