#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text_output.h"

namespace tessary {

// One output file being written: its target, the temporary that becomes it,
// and the buffer in front of the temporary. Lines are formatted straight
// into the buffer, which is written whenever it fills, so memory stays the
// same whatever the size of the output.
class PendingFile {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  // Room for the longest line ("LINE   " and six nine-character numbers),
  // with slack for the fixed-size copies of coordinate texts.
  static constexpr std::size_t kLineRoom = 128;

  // An empty target is a file left out: its text is made and dropped.
  explicit PendingFile(std::string target) : target_(std::move(target)) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& Target() const { return target_; }
  const std::string& Temp() const { return temp_; }
  const std::string& Reason() const { return reason_; }

  bool Create(TextOutput& output) {
    if (!target_.empty()) {
      sink_ = output.CreateBeside(target_, temp_, reason_);
      if (!sink_) return false;
      direct_ = temp_.empty();
    }
    buffer_ = std::make_unique<char[]>(kBufferSize);
    return true;
  }

  // True for a file left out, or one written straight into its target (a
  // device or a FIFO): there is nothing to rename.
  bool InPlace() const { return target_.empty() || direct_; }

  // Space for one line of at most kLineRoom bytes; commit it with Done.
  char* Line() {
    if (used_ + kLineRoom > kBufferSize) Flush();
    return buffer_.get() + used_;
  }
  void Done(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

  // Text made elsewhere, through the same buffer.
  void Append(std::string_view text) {
    while (!text.empty() && !failed_) {
      const std::size_t n = std::min(text.size(), kBufferSize - used_);
      std::memcpy(buffer_.get() + used_, text.data(), n);
      used_ += n;
      text.remove_prefix(n);
      if (used_ == kBufferSize) Flush();
    }
  }

  bool Failed() const { return failed_; }

  bool Flush() {
    if (!failed_ && used_ != 0 && sink_ && !sink_->Write(std::string_view(buffer_.get(), used_))) Fail();
    used_ = 0;
    return !failed_;
  }

  bool Finish() {
    if (!Flush()) return false;
    if (sink_ && !sink_->Finish()) Fail();
    sink_.reset();
    return !failed_;
  }

  // Drops the temporary, whatever state it is in.
  void Discard(TextOutput& output) {
    sink_.reset();
    if (!temp_.empty()) output.Remove(temp_);
    temp_.clear();
  }

  // Called once the temporary has been renamed.
  void Placed() { temp_.clear(); }

 private:
  void Fail() {
    failed_ = true;
    reason_ = sink_->Reason();
  }

  std::string target_, temp_, reason_;
  std::unique_ptr<TextSink> sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
  bool direct_ = false;
};

}  // namespace tessary
