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

// What a rename or a removal came to: done, nothing there to act on, or a
// failure of any other kind. True only when done.
class FileStatus {
 public:
  enum Kind { kDone, kMissing, kFailed };
  FileStatus(Kind kind) : kind_(kind) {}  // NOLINT: a Kind is a status
  explicit operator bool() const { return kind_ == kDone; }
  bool Missing() const { return kind_ == kMissing; }
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Files are written to a new temporary beside their target and renamed over
// it only when complete, so a failed job leaves what was there before.
class TextOutput {
 public:
  virtual ~TextOutput() = default;
  // Creates a new empty file in the folder of target; its path goes to
  // temp_path. A target that is there and is not a regular file (a device,
  // a FIFO) is opened for writing as it is instead, with temp_path left
  // empty: such a file is written in place and never renamed over.
  // Returns null and sets reason on failure.
  virtual std::unique_ptr<TextSink> CreateBeside(const std::string& target, std::string& temp_path,
                                                 std::string& reason) = 0;
  // Renames from over to; on failure sets reason, and says kMissing when
  // from does not exist.
  virtual FileStatus Replace(const std::string& from, const std::string& to, std::string& reason) = 0;
  // Deletes path; on failure sets reason, and says kMissing when there was
  // nothing to delete.
  virtual FileStatus Remove(const std::string& path, std::string& reason) = 0;
  FileStatus Remove(const std::string& path) {
    std::string ignored;
    return Remove(path, ignored);
  }
  // Makes the names in the folder holding path durable, so that files
  // renamed into it survive a power cut. A folder that cannot be synced
  // leaves the names as they are.
  virtual void SyncFolderOf(const std::string& path) = 0;
};

// Writes bytes as the whole of the file at path, through a temporary
// renamed over it (a device or a FIFO is written in place): false with the
// system's reason when it cannot, leaving what was there as it was.
bool WriteWholeFile(TextOutput& output, const std::string& path, std::string_view bytes, std::string& reason);

// The real file system.
class FileOutput final : public TextOutput {
 public:
  // Temporaries are made without a name where the file system allows,
  // unless anonymous is false.
  explicit FileOutput(bool anonymous = true) : anonymous_(anonymous) {}
  using TextOutput::Remove;
  std::unique_ptr<TextSink> CreateBeside(const std::string& target, std::string& temp_path,
                                         std::string& reason) override;
  FileStatus Replace(const std::string& from, const std::string& to, std::string& reason) override;
  FileStatus Remove(const std::string& path, std::string& reason) override;
  void SyncFolderOf(const std::string& path) override;

 private:
  bool anonymous_;
};

}  // namespace tessary
