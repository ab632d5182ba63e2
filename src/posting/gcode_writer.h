#pragma once

#include "posting/coord_text.h"
#include "posting/gcode_dialect.h"
#include "posting/toolpath_sink.h"

namespace tessary {

// The toolpath file: the only code that knows how the G-code looks. A rapid
// is G00 and a feed G01, each said once when the kind of move changes; then
// the words the move names, X, Y, Z, and CR LF. In plain G-code the G01 is
// a line of its own and no feed is written. A dialect (see GcodeDialect)
// puts the G00 or G01 on the line of the move and adds the feed: the plunge
// feed on each pass's first move, the cutting feed after it, each only when
// it is not the feed in effect. The header and footer are the dialect's.
//
// Out is where the lines go: anything with Line() (room for one line of
// up to 128 bytes) and Done(end), a TextBlock or a PendingFile.
template <class Out = TextBlock>
class GcodeWriter final : public ToolpathSink {
 public:
  explicit GcodeWriter(Out& out, const GcodeDialect* dialect = nullptr) : out_(out), dialect_(dialect) {}

  void Add(const Move& move) override {
    text_.Set(move);
    Write(move, text_);
  }

  // Writing starts where the feed in effect is known to be `feed` (a
  // block of passes that follows others).
  void AssumeFeed(const CoordText& feed) { feed_ = &feed; }

  // The move with its coordinates already formatted (when one set of texts
  // serves several writers).
  void Write(const Move& move, const MoveText& text) {
    char* p = out_.Line();
    if (dialect_ == nullptr) {
      if (mode_ != move.kind) {
        p = move.kind == Move::kRapid ? Put(p, "G00") : Put(p, "G01\r\n");
        mode_ = move.kind;
      }
      out_.Done(Put(Words(p, move, text), "\r\n"));
      return;
    }
    if (mode_ != move.kind) {
      p = move.kind == Move::kRapid ? Put(p, "G00") : Put(p, "G01");
      mode_ = move.kind;
    }
    p = Words(p, move, text);
    if (move.kind == Move::kRapid) {
      pass_start_ = true;
    } else {
      const CoordText& want = pass_start_ ? dialect_->plunge_feed : dialect_->cutting_feed;
      pass_start_ = false;
      if (feed_ == nullptr || feed_->bits != want.bits) {
        p = Put(Put(p, "F"), want);
        feed_ = &want;
      }
    }
    out_.Done(Put(p, "\r\n"));
  }

 private:
  static char* Words(char* p, const Move& move, const MoveText& text) {
    if (move.words & kWordX) p = Put(Put(p, "X"), text.x);
    if (move.words & kWordY) p = Put(Put(p, "Y"), text.y);
    if (move.words & kWordZ) p = Put(Put(p, "Z"), text.z);
    return p;
  }

  static constexpr int kNoMode = -1;
  Out& out_;
  const GcodeDialect* dialect_;
  int mode_ = kNoMode;
  bool pass_start_ = true;
  const CoordText* feed_ = nullptr;  // the feed in effect, when known
  MoveText text_;
};

}  // namespace tessary
