#pragma once

// A TextOutput over an in-memory folder, with one-shot faults to inject and
// a disk of limited size.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text_output.h"

namespace tessary::testing {

class MemoryFiles final : public TextOutput {
 public:
  // Each fault names the target (or, for rename, the destination) it hits
  // and fires once.
  struct Faults {
    std::string create;           // CreateBeside(target) fails
    std::string write;            // a Write into target's temporary fails...
    std::size_t write_after = 0;  // ...once this many bytes have gone in
    std::string finish;           // Finish of target's temporary fails
    std::string replace;          // Replace(..., to) fails
    std::string move;             // Replace(from, ...) fails, from being there
    std::string remove;           // Remove of a temporary beside target fails
  };

  std::map<std::string, std::string> files;
  Faults faults;
  // The bytes every file together may hold: a write that does not fit
  // writes what fits and fails, as on a full disk.
  std::size_t capacity = std::numeric_limits<std::size_t>::max();
  int creates = 0;
  int syncs = 0;  // SyncFolderOf calls
  // What files held at the last SyncFolderOf.
  std::map<std::string, std::string> synced;
  int writes = 0;
  std::size_t largest_write = 0;

  std::unique_ptr<TextSink> CreateBeside(const std::string& target, std::string& temp_path,
                                         std::string& reason) override {
    ++creates;
    if (Fire(faults.create, target)) {
      reason = "Permission denied";
      return nullptr;
    }
    temp_path = target + ".tmp" + std::to_string(++created_);
    files[temp_path];
    beside_[temp_path] = target;
    return std::make_unique<Sink>(*this, target, temp_path);
  }

  using TextOutput::Remove;

  FileStatus Replace(const std::string& from, const std::string& to, std::string& reason) override {
    if (Fire(faults.replace, to)) {
      reason = "Is a directory";
      return FileStatus::kFailed;
    }
    auto source = files.find(from);
    if (source == files.end()) {
      reason = "No such file or directory";
      return FileStatus::kMissing;
    }
    if (Fire(faults.move, from)) {
      reason = "Permission denied";
      return FileStatus::kFailed;
    }
    std::string bytes = std::move(source->second);
    files.erase(source);
    files[to] = std::move(bytes);
    return FileStatus::kDone;
  }

  FileStatus Remove(const std::string& path, std::string& reason) override {
    auto file = files.find(path);
    if (file == files.end()) {
      reason = "No such file or directory";
      return FileStatus::kMissing;
    }
    if (auto made = beside_.find(path); made != beside_.end() && Fire(faults.remove, made->second)) {
      reason = "Operation not permitted";
      return FileStatus::kFailed;
    }
    files.erase(file);
    return FileStatus::kDone;
  }

  void SyncFolderOf(const std::string&) override {
    ++syncs;
    synced = files;
  }

 private:
  class Sink final : public TextSink {
   public:
    Sink(MemoryFiles& owner, std::string target, std::string temp)
        : owner_(owner), target_(std::move(target)), temp_(std::move(temp)) {}
    bool Write(std::string_view bytes) override {
      ++owner_.writes;
      owner_.largest_write = std::max(owner_.largest_write, bytes.size());
      std::string& file = owner_.files[temp_];
      if (owner_.faults.write == target_ && file.size() + bytes.size() > owner_.faults.write_after) {
        owner_.faults.write.clear();
        file.append(
            bytes.substr(0, owner_.faults.write_after - std::min(owner_.faults.write_after, file.size())));
        reason_ = "No space left on device";
        return false;
      }
      if (owner_.capacity != std::numeric_limits<std::size_t>::max()) {
        const std::size_t room = owner_.capacity - std::min(owner_.capacity, owner_.Used());
        if (bytes.size() > room) {
          file.append(bytes.substr(0, room));
          reason_ = "No space left on device";
          return false;
        }
      }
      file.append(bytes);
      return true;
    }
    bool Finish() override {
      if (!owner_.Fire(owner_.faults.finish, target_)) return true;
      reason_ = "Input/output error";
      return false;
    }
    const std::string& Reason() const override { return reason_; }

   private:
    MemoryFiles& owner_;
    std::string target_, temp_, reason_;
  };

  std::size_t Used() const {
    std::size_t used = 0;
    for (const auto& [name, bytes] : files) used += bytes.size();
    return used;
  }

  bool Fire(std::string& fault, const std::string& path) {
    if (fault.empty() || fault != path) return false;
    fault.clear();
    return true;
  }

  int created_ = 0;
  std::map<std::string, std::string> beside_;  // temporary -> its target
};

}  // namespace tessary::testing
