#pragma once

#include "posting/coord_text.h"
#include "posting/toolpath_sink.h"

namespace tessary {

// The line file: one record for each feed, from the point before it to its
// own point, with the height the point is cut at whether or not the
// toolpath names it. The first feed of a pass starts at its own point.
//
// Out is where the lines go: anything with Line() (room for one line of
// up to 128 bytes) and Done(end), a TextBlock or a PendingFile.
template <class Out = TextBlock>
class LineFileWriter final : public ToolpathSink {
 public:
  explicit LineFileWriter(Out& out) : out_(out) {}

  void Add(const Move& move) override {
    if (move.kind == Move::kFeed) text_.Set(move);
    Write(move, text_);
  }

  // The move with its coordinates already formatted (when one set of texts
  // serves several writers).
  void Write(const Move& move, const MoveText& end) {
    if (move.kind == Move::kRapid) {
      pass_start_ = true;
      return;
    }
    if (pass_start_) {
      start_ = end;
      pass_start_ = false;
    }
    char* p = out_.Line();
    p = Put(p, "LINE   ");
    p = Put(p, start_.x);
    p = Put(p, ",");
    p = Put(p, start_.y);
    p = Put(p, ",");
    p = Put(p, start_.z);
    p = Put(p, ",");
    p = Put(p, end.x);
    p = Put(p, ",");
    p = Put(p, end.y);
    p = Put(p, ",");
    p = Put(p, end.z);
    p = Put(p, ",10,1,1\r\n");
    out_.Done(p);
    start_ = end;
  }

 private:
  Out& out_;
  bool pass_start_ = true;
  MoveText text_, start_;
};

}  // namespace tessary
