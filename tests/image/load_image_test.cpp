/*
 * Runs LoadImage against fakes of the picture surface, the form fields, the message sink and the
 * event pass. The fakes write their calls to one shared log, so a test can compare the order of
 * steps across all four. The surface can be told to throw at a chosen call, and the failure table
 * uses this to stop a load at successive steps and check what is left behind. The fixture
 * registers a 4 x 3 and a 2 x 5 picture, whose differing sizes show which of the two a value came
 * from.
 */
#include "image/load_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/field_values.h"
#include "model/working_state.h"
#include "platform/job_fields.h"
#include "platform/messages.h"
#include "platform/picture_surface.h"

namespace tessary {
namespace {

using Log = std::vector<std::string>;

// The "Show: " prefix is the one LoggingMessages puts before the text, so the two must change
// together.
constexpr const char* kLoaded = "Show: Matrix Created Successfully";
constexpr const char* kFailed = "Show: ERROR! Problem Loading image!";

// FailureName uses these values as indices into its list of names, so the order must match there.
enum class Throw { kPictureError, kBadAlloc, kRuntimeError };

// A surface holding pictures of given sizes by name; pixel (x, y) of the n-th
// picture is (x, y, n). Every call is written to the shared log, and the
// call named by fail_at ("Repaint#2" for the second repaint) throws.
class FakeSurface final : public PictureSurface {
 public:
  explicit FakeSurface(Log& log) : log_(log) {}

  // Note comes first in each override, so an injected failure throws before the fake changes
  // anything.
  void Clear() override {
    Note("Clear");
    width_ = height_ = 0;
  }
  void SetPicture(const std::string& path) override {
    Note("SetPicture " + path);
    auto found = pictures.find(path);
    if (found == pictures.end()) throw PictureError("no such picture");
    width_ = found->second.width;
    height_ = found->second.height;
    tag_ = found->second.tag;
  }
  int InnerWidth() const override {
    Note("InnerWidth");
    return width_;
  }
  int InnerHeight() const override {
    Note("InnerHeight");
    return height_;
  }
  void Repaint() override { Note("Repaint"); }
  void FitWindow() override { Note("FitWindow"); }
  // Writes column by column, element x * height + y, the order the tests read back through
  // ColorMatrix(x, y). Sizes other than the current picture's are refused before anything is
  // written.
  void ReadColors(PixelRGB* matrix, int width, int height) const override {
    Note("ReadColors");
    if (width != width_ || height != height_) throw PictureError("size");
    for (int x = 0; x < width_; ++x)
      for (int y = 0; y < height_; ++y)
        matrix[static_cast<std::size_t>(x) * height + y] = PixelRGB{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), tag_};
  }
  std::int32_t ColorAt(float, float) const override { return -1; }

  void Add(const std::string& path, int width, int height) {
    // Tags count from 1, so even pixel (0, 0) of a picture differs from the black element a failed
    // load leaves.
    pictures[path] = {width, height, static_cast<std::uint8_t>(pictures.size() + 1)};
  }
  std::uint8_t TagOf(const std::string& path) const { return pictures.at(path).tag; }

  // From now on the call named (counted from here) throws; "" for none.
  void FailAt(const std::string& call, Throw with = Throw::kPictureError) {
    fail_at_ = call;
    fail_with_ = with;
    // Starting the counts afresh means that calls made by an earlier load do not use up the "#1"
    // or "#2" of the failure being set.
    calls_.clear();
  }

 private:
  struct Picture {
    int width, height;
    std::uint8_t tag;
  };
  // Logs the call, counts it under its name without the argument, and throws if it is the chosen
  // one. Logging comes before the throw, so the failing call is still seen in the log. "SetPicture
  // new.jpg" counts as "SetPicture", and its first call matches both "SetPicture" and
  // "SetPicture#1".
  void Note(const std::string& call) const {
    log_.push_back(call);
    const std::string name = call.substr(0, call.find(' '));
    const std::string key = name + "#" + std::to_string(++calls_[name]);
    if (fail_at_ != key && !(fail_at_ == name && calls_[name] == 1)) return;
    switch (fail_with_) {
      case Throw::kPictureError:
        throw PictureError("injected");
      case Throw::kBadAlloc:
        throw std::bad_alloc();
      case Throw::kRuntimeError:
        throw std::runtime_error("injected");
    }
  }

  std::map<std::string, Picture> pictures;
  Log& log_;
  std::string fail_at_;
  Throw fail_with_ = Throw::kPictureError;
  // Mutable because the const readers, such as InnerWidth, are counted too.
  mutable std::map<std::string, int> calls_;
  int width_ = 0, height_ = 0;
  std::uint8_t tag_ = 0;
};

// Passes each call on to a plain FieldValues, which the tests set and read directly. Only the size
// labels are logged, as the one write whose place in the order is checked.
class LoggingFields final : public JobFields {
 public:
  explicit LoggingFields(Log& log) : log_(log) {}
  std::string BoundText(int index) const override { return values.BoundText(index); }
  void SetBoundText(int index, const std::string& text) override { values.SetBoundText(index, text); }
  bool ColorChecked(int index) const override { return values.ColorChecked(index); }
  bool FilterChecked(int index) const override { return values.FilterChecked(index); }
  bool DirChecked(int index) const override { return values.DirChecked(index); }
  bool CutterCompChecked() const override { return values.CutterCompChecked(); }
  std::string PicName() const override { return values.PicName(); }
  std::string OutFile() const override { return values.OutFile(); }
  void SetSizeLabels(const std::string& width, const std::string& height) override {
    log_.push_back("Labels " + width + " x " + height);
    values.SetSizeLabels(width, height);
  }
  FieldValues values;

 private:
  Log& log_;
};

class LoggingMessages final : public MessageSink {
 public:
  explicit LoggingMessages(Log& log) : log_(log) {}
  void Show(const Message& message) override {
    log_.push_back("Show: " + message.text);
    detail = message.detail;
    // Runs inside Show, so a test can look at the state at the very moment the message appears.
    if (on_show) on_show();
  }
  std::function<void()> on_show;
  std::string detail;  // the last message's

 private:
  Log& log_;
};

class LoggingEvents final : public EventPass {
 public:
  explicit LoggingEvents(Log& log) : log_(log) {}
  void Run() override {
    log_.push_back("Run");
    // Lets a test look at or count the pass while LoadImage is still in the middle of its work.
    if (on_run) on_run();
  }
  std::function<void()> on_run;

 private:
  Log& log_;
};

class LoadImageTest : public ::testing::Test {
 protected:
  LoadImageTest() {
    surface.Add("old.bmp", 4, 3);
    surface.Add("new.jpg", 2, 5);
  }
  void Load(const std::string& path) {
    fields.values.pic_name = path;
    LoadImage(state, fields, surface, messages, events);
  }
  // Loads old.bmp and starts the log afresh.
  void LoadOld() {
    Load("old.bmp");
    ASSERT_TRUE(state.ImageLoaded);
    // Drops the first load's entries, so that later checks see only the load under test.
    log.clear();
  }
  // Checks the dimensions before reading any element, then each pixel's position and tag, so
  // neither swapped axes nor pixels of an earlier picture can pass.
  void ExpectMatrixOf(const std::string& path, int width, int height) {
    ASSERT_EQ(state.ColorMatrix.MaxI(), width - 1);
    ASSERT_EQ(state.ColorMatrix.MaxJ(), height - 1);
    ASSERT_EQ(state.ColorMatrix.Size(), static_cast<std::size_t>(width * height));
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y)
        ASSERT_EQ(state.ColorMatrix(x, y), (PixelRGB{static_cast<std::uint8_t>(x),
                                                     static_cast<std::uint8_t>(y), surface.TagOf(path)}));
  }

  // Declared before the fakes, which hold references to it and are destroyed first.
  Log log;
  WorkingState state;
  LoggingFields fields{log};
  FakeSurface surface{log};
  LoggingMessages messages{log};
  LoggingEvents events{log};
};

TEST_F(LoadImageTest, LoadsInTheOrderOfItsSteps) {
  Load("old.bmp");
  // Sizes are read before the window is fitted and the labels set, and the colours only after the
  // event pass. The second Repaint follows the reading and comes before the message.
  const Log expected = {"Clear",     "SetPicture old.bmp", "InnerHeight", "InnerWidth", "Repaint",
                        "FitWindow", "Labels 4 x 3",       "Run",         "ReadColors", "Repaint",
                        kLoaded};
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(state.ImageLoaded);
  EXPECT_EQ(state.ImageWidth, 4);
  EXPECT_EQ(state.ImageHeight, 3);
  EXPECT_EQ(fields.values.width_label, "4");
  EXPECT_EQ(fields.values.height_label, "3");
  ExpectMatrixOf("old.bmp", 4, 3);
}

TEST_F(LoadImageTest, WithoutAPictureNameOnlySaysSoAndKeepsTheEarlierPicture) {
  LoadOld();
  Load("");
  // The whole log is compared, so this also proves that the surface was not cleared and no events
  // ran.
  EXPECT_EQ(log, Log{"Show: An image has to be selected first..."});
  EXPECT_TRUE(state.ImageLoaded);
  EXPECT_EQ(state.ImageWidth, 4);
  EXPECT_EQ(fields.values.width_label, "4");
  ExpectMatrixOf("old.bmp", 4, 3);
}

TEST_F(LoadImageTest, ASecondSmallerPictureReplacesEverything) {
  surface.Add("small.png", 2, 2);
  LoadOld();
  Load("small.png");
  EXPECT_EQ(log.back(), kLoaded);
  EXPECT_TRUE(state.ImageLoaded);
  EXPECT_EQ(state.ImageWidth, 2);
  EXPECT_EQ(state.ImageHeight, 2);
  EXPECT_EQ(fields.values.width_label, "2");
  EXPECT_EQ(fields.values.height_label, "2");
  ExpectMatrixOf("small.png", 2, 2);
}

TEST_F(LoadImageTest, NoPictureCountsAsLoadedWhileTheEventsRun) {
  LoadOld();
  // Starts as true, so the test also fails if the event pass never happens.
  bool loaded_during_events = true;
  events.on_run = [&] { loaded_during_events = state.ImageLoaded; };
  Load("new.jpg");
  EXPECT_FALSE(loaded_during_events);
  EXPECT_TRUE(state.ImageLoaded);
}

// One injected failure and how far the load had got by then. The flags follow the order of the
// steps: the size is stored before the first Repaint, the labels are set after FitWindow, and the
// event pass comes after the labels.
struct FailureCase {
  const char* fail_at;
  Throw with;
  bool size_reached;    // ImageWidth and ImageHeight already the new picture's
  bool labels_reached;  // the labels already show the new size
  int event_passes;
};

// Found by GoogleTest through its argument type; without it a failing case would be printed as raw
// bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.fail_at; }

class LoadImageFailure : public LoadImageTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadImageFailure, ShowsTheErrorAndLeavesOneBlackElement) {
  const FailureCase& c = GetParam();
  LoadOld();
  // Set after LoadOld, which would otherwise run into the failure itself.
  surface.FailAt(c.fail_at, c.with);
  bool safe_when_shown = false;
  // The state must already be reset when the message appears, not just after LoadImage returns.
  messages.on_show = [&] { safe_when_shown = !state.ImageLoaded && state.ColorMatrix.Size() == 1; };
  int passes = 0;
  events.on_run = [&] { ++passes; };

  Load("new.jpg");

  // The failing call is the last thing done before the message.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.back(), kFailed);
  EXPECT_EQ(std::count(log.begin(), log.end(), kFailed), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), kLoaded), 0);
  EXPECT_TRUE(safe_when_shown);
  EXPECT_FALSE(state.ImageLoaded);
  ASSERT_EQ(state.ColorMatrix.MaxI(), 0);
  ASSERT_EQ(state.ColorMatrix.MaxJ(), 0);
  EXPECT_EQ(state.ColorMatrix(0, 0), (PixelRGB{0, 0, 0}));
  // The stored size is not rolled back: a failure after that step leaves the new picture's 2 x 5
  // beside a matrix of one element.
  EXPECT_EQ(state.ImageWidth, c.size_reached ? 2 : 4);
  EXPECT_EQ(state.ImageHeight, c.size_reached ? 5 : 3);
  EXPECT_EQ(fields.values.width_label, c.labels_reached ? "2" : "4");
  EXPECT_EQ(fields.values.height_label, c.labels_reached ? "5" : "3");
  EXPECT_EQ(passes, c.event_passes);
  // A picture's own failure says why, as a sentence; nothing else does.
  EXPECT_EQ(messages.detail, c.with == Throw::kPictureError ? "Injected." : "");
}

// GoogleTest allows only letters, digits and underscores in these names, so '#' is removed:
// "Repaint#1" becomes "Repaint1_PictureError". The kind keeps apart the cases that fail at the
// same call.
std::string FailureName(const ::testing::TestParamInfo<FailureCase>& info) {
  std::string name = info.param.fail_at;
  name.erase(std::remove(name.begin(), name.end(), '#'), name.end());
  const char* kinds[] = {"PictureError", "BadAlloc", "RuntimeError"};
  return name + "_" + kinds[static_cast<int>(info.param.with)];
}

INSTANTIATE_TEST_SUITE_P(AtEachStep, LoadImageFailure,
                         ::testing::Values(FailureCase{"Clear", Throw::kPictureError, false, false, 0},
                                           FailureCase{"SetPicture", Throw::kPictureError, false, false, 0},
                                           FailureCase{"SetPicture", Throw::kBadAlloc, false, false, 0},
                                           FailureCase{"InnerHeight", Throw::kRuntimeError, false, false, 0},
                                           FailureCase{"Repaint#1", Throw::kPictureError, true, false, 0},
                                           FailureCase{"FitWindow", Throw::kRuntimeError, true, false, 0},
                                           FailureCase{"ReadColors", Throw::kPictureError, true, true, 1},
                                           FailureCase{"ReadColors", Throw::kBadAlloc, true, true, 1},
                                           FailureCase{"Repaint#2", Throw::kRuntimeError, true, true, 1}),
                         FailureName);

TEST_F(LoadImageTest, AMatrixTooLargeToHoldFailsCleanly) {
  // About 4.6 x 10^18 pixels of three bytes each are more than one allocation can provide, so the
  // load fails without an injected error, after the labels are set and before ReadColors.
  surface.Add("vast.tif", INT_MAX, INT_MAX);
  LoadOld();
  Load("vast.tif");
  EXPECT_EQ(log.back(), kFailed);
  EXPECT_EQ(std::count(log.begin(), log.end(), "ReadColors"), 0);
  EXPECT_FALSE(state.ImageLoaded);
  EXPECT_EQ(state.ColorMatrix.Size(), 1u);
  EXPECT_EQ(fields.values.width_label, "2147483647");
}

TEST_F(LoadImageTest, APictureWithoutPixelsFails) {
  // The fake itself does not throw for an empty picture, so the failure has to come from the load.
  surface.Add("empty.bmp", 0, 0);
  Load("empty.bmp");
  EXPECT_EQ(log.back(), kFailed);
  EXPECT_FALSE(state.ImageLoaded);
  EXPECT_EQ(state.ColorMatrix.Size(), 1u);
}

TEST_F(LoadImageTest, ALoadAfterAFailureSucceedsAgain) {
  surface.FailAt("SetPicture");
  Load("new.jpg");
  ASSERT_FALSE(state.ImageLoaded);
  // Turns the injected failure off, so the same picture now goes through on the same state that
  // the failed load left.
  surface.FailAt("");
  log.clear();
  Load("new.jpg");
  EXPECT_EQ(log.back(), kLoaded);
  EXPECT_TRUE(state.ImageLoaded);
  ExpectMatrixOf("new.jpg", 2, 5);
}

}  // namespace
}  // namespace tessary
