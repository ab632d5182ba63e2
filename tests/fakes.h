#pragma once

// Small recording stand-ins for the platform interfaces.

#include <string>
#include <utility>
#include <vector>

#include "platform/messages.h"

namespace tessary::testing {

// Keeps each message's text in `shown` and its severity beside it.
class RecordingMessages final : public MessageSink {
 public:
  void Show(const Message& message) override {
    shown.push_back(message.text);
    severities.push_back(message.severity);
  }
  std::vector<std::string> shown;
  std::vector<Severity> severities;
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
