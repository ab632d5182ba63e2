#pragma once

#include "posting/coord_text.h"
#include "posting/toolpath_sink.h"

namespace tessary {

// The toolpath file: the only code that knows how the G-code looks. A rapid
// is G00 and a feed G01, each said once when the kind of move changes; then
// the words the move names, X, Y, Z, and CR LF.
class GcodeWriter final : public ToolpathSink {
 public:
  explicit GcodeWriter(TextBlock& out) : out_(out) {}

  void Add(const Move& move) override {
    char* p = out_.Line();
    const bool rapid = move.kind == Move::kRapid;
    if (mode_ != move.kind) {
      p = rapid ? Put(p, "G00") : Put(p, "G01\r\n");
      mode_ = move.kind;
    }
    if (move.words & kWordX) {
      x_.Set(move.x);
      p = Put(Put(p, "X"), x_);
    }
    if (move.words & kWordY) {
      y_.Set(move.y);
      p = Put(Put(p, "Y"), y_);
    }
    if (move.words & kWordZ) {
      CoordText& z = rapid ? rapid_z_ : z_;  // the clearance stays formatted
      z.Set(move.z);
      p = Put(Put(p, "Z"), z);
    }
    out_.Done(Put(p, "\r\n"));
  }

 private:
  static constexpr int kNoMode = -1;
  TextBlock& out_;
  int mode_ = kNoMode;
  CoordText x_, y_, z_, rapid_z_;
};

}  // namespace tessary
