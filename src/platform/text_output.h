#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tessary {

// One output file being written. Every call returns false on failure and
// leaves the system's reason in Reason().
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual bool Write(std::string_view bytes) = 0;
  // Flushes everything to the file and closes it.
  virtual bool Finish() = 0;
  virtual const std::string& Reason() const = 0;
};

// Files are written to a new temporary beside their target and renamed over
// it only when complete, so a failed job leaves what was there before.
class TextOutput {
 public:
  virtual ~TextOutput() = default;
  // Creates a new empty file in the folder of target; its path goes to
  // temp_path. Returns null and sets reason on failure.
  virtual std::unique_ptr<TextSink> CreateBeside(const std::string& target, std::string& temp_path,
                                                 std::string& reason) = 0;
  virtual bool Replace(const std::string& from, const std::string& to, std::string& reason) = 0;
  virtual void Remove(const std::string& path) = 0;
};

// The real file system.
class FileOutput final : public TextOutput {
 public:
  std::unique_ptr<TextSink> CreateBeside(const std::string& target, std::string& temp_path,
                                         std::string& reason) override;
  bool Replace(const std::string& from, const std::string& to, std::string& reason) override;
  void Remove(const std::string& path) override;
};

}  // namespace tessary
