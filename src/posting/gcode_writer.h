#pragma once

#include "posting/coord_text.h"
#include "posting/toolpath_sink.h"

namespace tessary {

// The toolpath file: the only code that knows how the G-code looks. A rapid
// is G00 and a feed G01, each said once when the kind of move changes; then
// the words the move names, X, Y, Z, and CR LF.
//
// Out is where the lines go: anything with Line() (room for one line of
// up to 128 bytes) and Done(end), a TextBlock or a PendingFile.
template <class Out = TextBlock>
class GcodeWriter final : public ToolpathSink {
 public:
  explicit GcodeWriter(Out& out) : out_(out) {}

  void Add(const Move& move) override {
    text_.Set(move);
    Write(move, text_);
  }

  // The move with its coordinates already formatted (when one set of texts
  // serves several writers).
  void Write(const Move& move, const MoveText& text) {
    char* p = out_.Line();
    if (mode_ != move.kind) {
      p = move.kind == Move::kRapid ? Put(p, "G00") : Put(p, "G01\r\n");
      mode_ = move.kind;
    }
    if (move.words & kWordX) p = Put(Put(p, "X"), text.x);
    if (move.words & kWordY) p = Put(Put(p, "Y"), text.y);
    if (move.words & kWordZ) p = Put(Put(p, "Z"), text.z);
    out_.Done(Put(p, "\r\n"));
  }

 private:
  static constexpr int kNoMode = -1;
  Out& out_;
  int mode_ = kNoMode;
  MoveText text_;
};

}  // namespace tessary
