#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "format/format_coord.h"

namespace tessary {

// The text of one number, kept with the bits it was made from, so a value
// that repeats (x along a pass in Y) is formatted once.
struct CoordText {
  std::uint32_t bits = 0;
  int length = 0;
  char text[kCoordTextMax];

  void Set(float value) {
    const auto b = std::bit_cast<std::uint32_t>(value);
    if (b == bits && length != 0) return;
    bits = b;
    length = FormatCoord(value, text);
  }
};

// The texts of the three coordinates of the latest move.
struct MoveText {
  CoordText x, y, z;

  template <class M>
  void Set(const M& move) {
    x.Set(move.x);
    y.Set(move.y);
    z.Set(move.z);
  }
};

inline char* Put(char* out, const CoordText& coord) {
  std::memcpy(out, coord.text, kCoordTextMax);  // the line has the room
  return out + coord.length;
}

template <std::size_t N>
char* Put(char* out, const char (&literal)[N]) {
  std::memcpy(out, literal, N - 1);
  return out + (N - 1);
}

// Text being made in memory, a line at a time: Line gives room for one
// line of at most kLineRoom bytes, Done commits it. Grows as needed.
class TextBlock {
 public:
  // Room for the longest line ("LINE   " and six nine-character numbers),
  // with slack for the fixed-size copies of coordinate texts.
  static constexpr std::size_t kLineRoom = 128;

  char* Line() {
    if (used_ + kLineRoom > capacity_) Grow();
    return data_.get() + used_;
  }
  void Done(char* end) { used_ = static_cast<std::size_t>(end - data_.get()); }

  std::string_view Text() const { return {data_.get(), used_}; }
  void Clear() { used_ = 0; }

 private:
  void Grow() {
    const std::size_t capacity = capacity_ == 0 ? std::size_t{64} << 10 : capacity_ * 2;
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (used_ != 0) std::memcpy(data.get(), data_.get(), used_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t used_ = 0, capacity_ = 0;
};

}  // namespace tessary
