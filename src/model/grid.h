#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pixel_rgb.h"

namespace tessary {

struct Vertex {
  float x = 0, y = 0, z = 0;
};

// A two-dimensional array indexed (i, j) with inclusive bounds 0 ... MaxI()
// and 0 ... MaxJ(). Elements with the same i are contiguous in memory, so
// loops run i outer and j inner. Resizing discards every element.
template <typename T>
class Grid {
 public:
  // Sizes the grid to (max_i + 1) x (max_j + 1) value-initialised elements.
  // A grid of the same size is rewritten in place and cannot fail; any
  // other size is allocated first, so a std::bad_alloc leaves the grid as
  // it was.
  void Resize(int max_i, int max_j) {
    const std::size_t size = static_cast<std::size_t>(max_i + 1) * static_cast<std::size_t>(max_j + 1);
    if (size == data_.size()) {
      std::fill(data_.begin(), data_.end(), T{});
    } else {
      std::vector<T> fresh(size);
      data_.swap(fresh);
    }
    max_i_ = max_i;
    max_j_ = max_j;
  }
  // For a caller that writes every element straight away: a grid of the
  // same size keeps its memory without clearing it first; any other size
  // is allocated as by Resize.
  void ResizeForOverwrite(int max_i, int max_j) {
    if (max_i == max_i_ && max_j == max_j_) return;
    Resize(max_i, max_j);
  }
  void Clear() {
    std::vector<T>().swap(data_);
    max_i_ = max_j_ = -1;
  }

  int MaxI() const { return max_i_; }
  int MaxJ() const { return max_j_; }
  bool Empty() const { return data_.empty(); }
  std::size_t Size() const { return data_.size(); }
  std::size_t Stride() const { return static_cast<std::size_t>(max_j_ + 1); }

  T& operator()(int i, int j) { return data_[Index(i, j)]; }
  const T& operator()(int i, int j) const { return data_[Index(i, j)]; }
  T* Column(int i) { return data_.data() + Index(i, 0); }
  const T* Column(int i) const { return data_.data() + Index(i, 0); }
  T* Data() { return data_.data(); }
  const T* Data() const { return data_.data(); }

 private:
  std::size_t Index(int i, int j) const {
    return static_cast<std::size_t>(i) * Stride() + static_cast<std::size_t>(j);
  }

  int max_i_ = -1;
  int max_j_ = -1;
  std::vector<T> data_;
};

}  // namespace tessary
