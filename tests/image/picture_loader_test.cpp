/*
 * Exercises the decoding of picture files and the loading of their pixels into a colour matrix,
 * using files written at run time into a scratch folder. The fixture's helpers save or forge a
 * file, then pass its path to DecodePicture, to an ImageSurface or to Load, which fills the shared
 * state, labels and recorded messages. Byte-level helpers build headers, damaged JPEGs and
 * orientation tags that an ordinary image writer would not produce. State and messages carry over
 * between loads within one test, so the looping tests clear the messages before checking them. Two
 * tests at the end cover the memory figure and the pixel cap without decoding a picture.
 */
#include "image/qt/picture_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtGlobal>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <chrono>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes.h"
#include "image/color_value.h"
#include "image/qt/image_surface.h"
#include "image/load_image.h"
#include "model/field_values.h"
#include "model/working_state.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Returns the path so that a call can stand directly inside DecodePicture or a table row. The
// stream closes when the function returns, so the bytes are in the file before the caller opens
// it. Binary mode keeps line endings and zero bytes as given.
std::string WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// A file that cannot be opened gives an empty string rather than an error, so callers that cut the
// result rely on the save before it having worked.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The CRC that PNG chunks carry, worked bit by bit with the reflected polynomial. Forged chunks
// need a correct one, or a reader could reject them for the checksum before it looks at the
// claimed size.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // Branch-free step: 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so
    // the polynomial is mixed in just for a set bit.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Each cast keeps the low 8 bits of the shifted value, most significant byte first as PNG wants:
// 100000 is 0x000186A0 and becomes 00 01 86 A0.
std::string BigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The same four bytes in reverse order, for BMP headers and for the TIFF block inside the EXIF
// tag: 54 becomes 36 00 00 00.
std::string LittleEndian(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// The argument must begin with the four-letter chunk type. The length field leaves those letters
// out while the CRC covers them: IHDR with its 13 data bytes is 17 long here and is written with
// length 13.
std::string PngChunk(const std::string& type_and_data) {
  return BigEndian(static_cast<std::uint32_t>(type_and_data.size() - 4)) + type_and_data +
         BigEndian(Crc32(type_and_data));
}

// A PNG with a header claiming width x height 8-bit RGB and no pixel data.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  // Explicit lengths are given for the binary literals because a plain C string would end at the
  // first zero byte. The header data is 4 + 4 + 5 = 13 bytes, and the IDAT chunk is present but
  // empty.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         PngChunk("IHDR" + BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
         PngChunk("IDAT") + PngChunk("IEND");
}

// A 24-bit BMP whose header claims width x height, with a few bytes of data.
std::string BmpHeaderOnly(std::uint32_t width, std::uint32_t height) {
  // The parts add up to the 54-byte header that the offset field promises: 2 for the letters,
  // seven 4-byte numbers, 4 bytes for one plane at 24 bits, and 24 zeros. The size field says 70,
  // which counts the 16 data bytes added below.
  std::string b = "BM" + LittleEndian(54 + 16) + LittleEndian(0) + LittleEndian(54) + LittleEndian(40) +
                  LittleEndian(width) + LittleEndian(height) + std::string("\x01\x00\x18\x00", 4) +
                  std::string(24, '\0');
  return b + std::string(16, '\x7f');
}

// A 2 x 1 GIF, red then blue, written out by hand (Qt writes no GIFs).
const std::string kGif2x1(
    "GIF89a\x02\x00\x01\x00\x80\x00\x00"
    "\xff\x00\x00\x00\x00\xff"
    "\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00"
    "\x02\x02\x44\x0a\x00\x3b",
    35);

// The 3 x 2 picture of the walk-through: every pixel a different colour.
QImage ThreeByTwo() {
  // Different colours in each position make a swapped axis, a flipped row order or exchanged
  // channels show up as a wrong pixel. Tests that need something larger scale this picture up or
  // use Detailed.
  QImage image(3, 2, QImage::Format_RGB32);
  const QRgb colours[2][3] = {{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
                              {qRgb(17, 34, 51), qRgb(128, 128, 128), qRgb(250, 200, 1)}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) image.setPixel(x, y, colours[y][x]);
  return image;
}

// Gives each test its own scratch folder and a fresh set of the objects that LoadImage works on. A
// test may load several times; what one load leaves in the state is then the starting point of the
// next, which some tests use on purpose.
class PictureTest : public ::testing::Test {
 protected:
  PictureTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would otherwise turn the folder name
    // into nested folders.
    for (char& c : name)
      if (c == '/') c = '_';
    // The process id keeps runs side by side apart, and the test name separates tests within one
    // run.
    dir_ = fs::path(::testing::TempDir()) / ("tessary-image-" + std::to_string(::getpid()) + "-" + name);
    // A run that was killed may have left a folder with the same name, since the destructor did
    // not get to remove it.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~PictureTest() override { fs::remove_all(dir_); }

  // The format argument decides the encoding, whatever extension the name has. A negative quality
  // leaves the writer's default in place. A failed write is reported with EXPECT, because ASSERT
  // cannot be used in a function that returns a value.
  std::string Save(const QImage& image, const std::string& name, const char* format, int quality = -1) {
    const std::string path = (dir_ / name).string();
    QImageWriter writer(QString::fromStdString(path), format);
    if (quality >= 0) writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << name << ": " << writer.errorString().toStdString();
    return path;
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    return WriteBytes(dir_ / name, bytes);
  }
  fs::path Dir() const { return dir_; }

  // LoadImage as the batch front end runs it.
  void Load(const std::string& path) {
    fields.pic_name = path;
    LoadImage(state, fields, surface, messages, events);
  }
  // The state after a failed load: one error message, the flag cleared and the matrix shrunk to a
  // single black cell, so nothing of an earlier picture remains. The ASSERT lines leave just this
  // helper, not the calling test, and the exact message comparison needs the list cleared before
  // the load.
  void ExpectLoadFailed() {
    ASSERT_EQ(messages.shown, std::vector<std::string>{"ERROR! Problem Loading image!"});
    EXPECT_FALSE(state.ImageLoaded);
    ASSERT_EQ(state.ColorMatrix.MaxI(), 0);
    ASSERT_EQ(state.ColorMatrix.MaxJ(), 0);
    EXPECT_EQ(state.ColorMatrix(0, 0), (PixelRGB{0, 0, 0}));
  }

  // These are the arguments of LoadImage, kept as members so that a test can set options in state
  // before Load and look at the results afterwards.
  WorkingState state;
  FieldValues fields;
  ImageSurface surface;
  testing::RecordingMessages messages;
  testing::CountingEvents events;

 private:
  fs::path dir_;
};

TEST_F(PictureTest, ThreeByTwoLoadsWithExactColours) {
  const QImage picture = ThreeByTwo();
  // These three formats are written without loss, so the colours can be compared exactly; JPEG
  // gets its own test with a tolerance.
  for (const char* format : {"BMP", "PNG", "TIFF"}) {
    SCOPED_TRACE(format);
    messages.shown.clear();
    Load(Save(picture, std::string("three.") + format, format));
    ASSERT_EQ(messages.shown, std::vector<std::string>{"Matrix Created Successfully"});
    EXPECT_TRUE(state.ImageLoaded);
    EXPECT_EQ(state.ImageWidth, 3);
    EXPECT_EQ(state.ImageHeight, 2);
    EXPECT_EQ(fields.width_label, "3");
    EXPECT_EQ(fields.height_label, "2");
    // MaxI and MaxJ are the highest valid indices, one less than width and height: 3 x 2 pixels
    // give 2 and 1.
    ASSERT_EQ(state.ColorMatrix.MaxI(), 2);
    ASSERT_EQ(state.ColorMatrix.MaxJ(), 1);
    EXPECT_EQ(state.ColorMatrix(2, 1), (PixelRGB{250, 200, 1}));  // the bottom-right pixel
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 2; ++y) {
        const QRgb p = picture.pixel(x, y);
        EXPECT_EQ(state.ColorMatrix(x, y),
                  (PixelRGB{static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                            static_cast<std::uint8_t>(qBlue(p))}))
            << x << ", " << y;
      }
  }
  // The counter is not reset between formats, so three loads must have raised it once each.
  EXPECT_EQ(events.runs, 3);
}

TEST_F(PictureTest, JpegLoadsWithNearColours) {
  // One flat colour leaves no edges for JPEG to blur, so what remains is rounding in the colour
  // conversion, which the margin of 3 allows for.
  QImage flat(3, 2, QImage::Format_RGB32);
  flat.fill(qRgb(200, 100, 50));
  Load(Save(flat, "flat.jpg", "JPEG", 100));
  ASSERT_EQ(messages.shown, std::vector<std::string>{"Matrix Created Successfully"});
  EXPECT_EQ(state.ImageWidth, 3);
  EXPECT_EQ(state.ImageHeight, 2);
  const PixelRGB p = state.ColorMatrix(2, 1);
  EXPECT_NEAR(p.R, 200, 3);
  EXPECT_NEAR(p.G, 100, 3);
  EXPECT_NEAR(p.B, 50, 3);
}

TEST_F(PictureTest, ContentDecidesTheFormatNotTheName) {
  // The file holds PNG data under a JPEG name, so a loader that trusted the extension would pick
  // the wrong decoder and fail.
  Load(Save(ThreeByTwo(), "really-a-png.jpg", "PNG"));
  EXPECT_TRUE(state.ImageLoaded);
  EXPECT_EQ(state.ColorMatrix(2, 1), (PixelRGB{250, 200, 1}));
}

// Every kind of stored pixel ends up as straight 8-bit RGB, alpha set apart.
TEST_F(PictureTest, EveryPixelLayoutDecodesToStraightRgb) {
  // The first pixel is fully transparent yet has a colour. Going through a premultiplied format
  // would multiply 10, 20, 30 by zero and lose it, so the expected values prove that straight
  // colours survive.
  QImage alpha(2, 1, QImage::Format_ARGB32);
  alpha.setPixel(0, 0, qRgba(10, 20, 30, 0));
  alpha.setPixel(1, 0, qRgba(200, 100, 50, 128));

  QImage grey(2, 1, QImage::Format_Grayscale8);
  grey.scanLine(0)[0] = 7;
  grey.scanLine(0)[1] = 250;

  // The first pixel uses palette entry 1 and the second entry 0, so a result that ignored the
  // indices and followed the table order would come out reversed.
  QImage palette(2, 1, QImage::Format_Indexed8);
  palette.setColorTable({qRgb(1, 2, 3), qRgb(250, 251, 252)});
  palette.setPixel(0, 0, 1);
  palette.setPixel(1, 0, 0);

  // Channels of 16 bits must come down to 8: 0x1234 gives 0x12 and 0x9abc gives 0x9a.
  QImage deep(2, 1, QImage::Format_RGBA64);
  deep.setPixelColor(0, 0, QColor::fromRgba64(0x1234, 0x5678, 0x9abc, 0xffff));
  deep.setPixelColor(1, 0, QColor::fromRgba64(0xffff, 0x0000, 0x8080, 0xffff));

  struct Case {
    std::string path;
    PixelRGB first, second;
  };
  // The expected colours are written out rather than read back through Qt. WebP is saved at
  // quality 100, which Qt's writer treats as lossless, so exact comparison holds there too.
  const Case cases[] = {
      {Save(alpha, "alpha.png", "PNG"), {10, 20, 30}, {200, 100, 50}},
      {Save(grey, "grey.png", "PNG"), {7, 7, 7}, {250, 250, 250}},
      {Save(palette, "palette.png", "PNG"), {250, 251, 252}, {1, 2, 3}},
      {Save(palette, "palette.bmp", "BMP"), {250, 251, 252}, {1, 2, 3}},
      {Save(deep, "deep.png", "PNG"), {0x12, 0x56, 0x9a}, {0xff, 0x00, 0x80}},
      {Write("two.gif", kGif2x1), {255, 0, 0}, {0, 0, 255}},
      {Save(ThreeByTwo().copy(0, 0, 2, 1), "lossless.webp", "WEBP", 100), {255, 0, 0}, {0, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const QImage image = DecodePicture(c.path);
    EXPECT_TRUE(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        << image.format();
    ASSERT_EQ(image.size(), QSize(2, 1));
    Grid<PixelRGB> matrix;
    // Resize takes the highest indices, so (1, 0) makes room for the 2 x 1 pixels that ReadColors
    // is asked to write.
    matrix.Resize(1, 0);
    ImageSurface one;
    one.SetPicture(c.path);
    one.ReadColors(matrix.Data(), 2, 1);
    EXPECT_EQ(matrix(0, 0), c.first);
    EXPECT_EQ(matrix(1, 0), c.second);
  }
}

TEST_F(PictureTest, WhatIsNoPictureFailsTheLoad) {
  // Scaling to 64 x 48 gives each file enough pixel data for a cut to land inside it. A BMP row of
  // 64 pixels needs no padding, so dropping the last 5 bytes removes real pixels.
  const std::string jpeg = ReadBytes(Save(ThreeByTwo().scaled(64, 48), "whole.jpg", "JPEG", 90));
  const std::string bmp = ReadBytes(Save(ThreeByTwo().scaled(64, 48), "whole.bmp", "BMP"));
  const std::string png = ReadBytes(Save(ThreeByTwo().scaled(64, 48), "whole.png", "PNG"));
  fs::create_directories(Dir() / "folder.bmp");
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", (Dir() / "nowhere.bmp").string()},
      {"folder", (Dir() / "folder.bmp").string()},
      {"zero bytes", Write("empty.jpg", "")},
      {"text", Write("notes.bmp", "G0 X0 Y0\r\nG1 Z-1.\r\n")},
      {"cut-short JPEG", Write("cut.jpg", jpeg.substr(0, jpeg.size() / 2))},
      {"JPEG cut by a few bytes", Write("cut2.jpg", jpeg.substr(0, jpeg.size() - 5))},
      {"cut-short BMP", Write("cut.bmp", bmp.substr(0, bmp.size() - 5))},
      {"cut-short PNG", Write("cut.png", png.substr(0, png.size() / 2))},
      {"PNG header claiming 100000 x 100000", Write("vast.png", PngHeaderOnly(100000, 100000))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each bad file is tried twice: directly, where the decoder must throw, and through Load
    // below, where the same failure must end as a message and a reset state instead of an
    // exception.
    EXPECT_THROW(DecodePicture(c.path), PictureError);
    // Each load starts from a good picture, which the failure then replaces.
    messages.shown.clear();
    Load(Save(ThreeByTwo(), "good.bmp", "BMP"));
    ASSERT_TRUE(state.ImageLoaded);
    messages.shown.clear();
    Load(c.path);
    ExpectLoadFailed();
  }
}

TEST_F(PictureTest, AHeaderTooLargeForMemoryIsRefusedBeforeDecoding) {
  // A plain EXPECT_THROW would also accept a failure from the missing pixel data. Looking for "too
  // large" in the text shows that the claimed size was the reason.
  try {
    DecodePicture(Write("vast.png", PngHeaderOnly(100000, 100000)));
    FAIL() << "decoded";
  } catch (const PictureError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
}

// Qt's own cap (128 MB decoded) would refuse this 40-megapixel picture.
TEST_F(PictureTest, PicturesBeyondTheDecodersDefaultCapLoad) {
  // At 4 bytes a pixel, 8000 x 5000 takes 160,000,000 bytes, which is past the 128 MB cap.
  QImage big(8000, 5000, QImage::Format_RGB32);
  big.fill(qRgb(90, 160, 30));
  big.setPixel(7999, 4999, qRgb(255, 255, 255));
  Load(Save(big, "big.jpg", "JPEG", 95));
  ASSERT_EQ(messages.shown, std::vector<std::string>{"Matrix Created Successfully"});
  EXPECT_EQ(state.ImageWidth, 8000);
  EXPECT_EQ(state.ImageHeight, 5000);
  const PixelRGB p = state.ColorMatrix(100, 100);
  EXPECT_NEAR(p.R, 90, 3);
  EXPECT_NEAR(p.G, 160, 3);
  EXPECT_NEAR(p.B, 30, 3);
}

// Large JPEGs are decoded into memory of our own; the pixels must be
// exactly those of a plain decode, and a cut-short file still refused.
TEST_F(PictureTest, LargeJpegDecodesAsAPlainDecodeDoes) {
  // 1700 x 1400 x 4 is 9,520,000 bytes. Keep the picture above 8 MB when changing its size, or the
  // test no longer covers the path for large JPEGs.
  QImage detail(1700, 1400, QImage::Format_RGB32);  // over 8 MB decoded
  for (int y = 0; y < detail.height(); ++y)
    for (int x = 0; x < detail.width(); ++x)
      detail.setPixel(x, y, qRgb((x * 3) & 255, (y * 5) & 255, ((x ^ y) * 7) & 255));
  const std::string path = Save(detail, "detail.jpg", "JPEG", 85);
  QImage plain;
  ASSERT_TRUE(QImageReader(QString::fromStdString(path)).read(&plain));
  // Both pictures must be in the same format before their bytes can be compared.
  plain.convertTo(QImage::Format_RGB32);
  const QImage ours = DecodePicture(path);
  ASSERT_EQ(ours.size(), plain.size());
  ASSERT_EQ(ours.format(), QImage::Format_RGB32);
  // Compared row by row because the two images may have different strides; only the 4 x width
  // bytes of pixels in a row count, not any padding after them.
  for (int y = 0; y < ours.height(); ++y)
    ASSERT_EQ(std::memcmp(ours.constScanLine(y), plain.constScanLine(y),
                          4 * static_cast<std::size_t>(ours.width())),
              0)
        << "row " << y;

  const std::string bytes = ReadBytes(path);
  EXPECT_THROW(DecodePicture(Write("detail-cut.jpg", bytes.substr(0, bytes.size() * 3 / 4))), PictureError);
}

TEST_F(PictureTest, SurfaceSamplesPixelsAndFallsOffTheEdges) {
  surface.SetPicture(Save(ThreeByTwo(), "three.bmp", "BMP"));
  EXPECT_EQ(surface.InnerWidth(), 3);
  EXPECT_EQ(surface.InnerHeight(), 2);
  EXPECT_EQ(surface.Image().size(), QSize(3, 2));
  struct Case {
    float x, y;
    std::int32_t value;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Coordinates round down to a pixel: (2.99, 1.99) is pixel (2, 1). Just below zero counts as
  // outside, where a cast to int would give 0 and return an edge pixel. The value 0x332211 for the
  // colour 17, 34, 51 shows red in the lowest byte and blue in the highest.
  const Case cases[] = {
      {0, 0, ColorValue(255, 0, 0)},
      {2.99f, 1.99f, ColorValue(250, 200, 1)},
      {1.5f, 0.5f, ColorValue(0, 255, 0)},
      {0, 1, 0x332211},
      {-0.01f, 0, -1},
      {3, 0, -1},
      {0, 2, -1},
      {0, -0.5f, -1},
      {nan, 0, -1},
      {0, nan, -1},
      {1e30f, 0, -1},
      {-1e30f, 1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(surface.ColorAt(c.x, c.y), c.value) << c.x << ", " << c.y;

  Grid<PixelRGB> wrong;
  // This grid has 2 x 3 cells, the same count as the 3 x 2 picture, so comparing totals would not
  // notice the mismatch; width and height must each agree.
  wrong.Resize(1, 2);
  EXPECT_THROW(surface.ReadColors(wrong.Data(), 2, 3), PictureError);

  surface.Clear();
  EXPECT_EQ(surface.InnerWidth(), 0);
  EXPECT_EQ(surface.InnerHeight(), 0);
  EXPECT_TRUE(surface.Image().isNull());
  EXPECT_EQ(surface.ColorAt(0, 0), -1);
}


// A picture with detail everywhere, so that its JPEG has plenty of entropy data.
QImage Detailed(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb((x * 7) & 255, (y * 11) & 255, ((x ^ y) * 5) & 255));
  return image;
}

// The JPEG with its entropy data (after the last start-of-scan header) cut
// in the middle and an end-of-image marker put back.
std::string CutEntropyData(const std::string& jpeg) {
  // Searching from the end finds the last scan of a progressive file and the only one of a
  // baseline file. Inside entropy data a 0xff byte is followed by a zero, so the pair cannot turn
  // up there by chance.
  const std::size_t sos = jpeg.rfind("\xff\xda");
  EXPECT_NE(sos, std::string::npos);
  // The two bytes after the marker hold the header length, high byte first, and count themselves.
  // With a length of 12 the entropy data starts 14 bytes after the marker.
  const std::size_t data = sos + 2 + ((static_cast<unsigned char>(jpeg[sos + 2]) << 8) |
                                      static_cast<unsigned char>(jpeg[sos + 3]));
  std::string cut = jpeg.substr(0, data + (jpeg.size() - data) / 2);
  // The cut may fall between a 0xff and the byte that completes it. The lone 0xff is dropped so
  // that it does not run into the end marker added next.
  if (!cut.empty() && static_cast<unsigned char>(cut.back()) == 0xff) cut.pop_back();
  return cut + "\xff\xd9";
}

// A Qt message handler is a plain function pointer and cannot capture anything, so the count has
// to live outside the test.
int warnings_seen = 0;
void CountingHandler(QtMsgType, const QMessageLogContext&, const QString&) { ++warnings_seen; }

TEST_F(PictureTest, DamagedJpegsAreRefusedEvenWithTheirEndMarker) {
  const QImage picture = Detailed(256, 192);
  const std::string baseline = ReadBytes(Save(picture, "baseline.jpg", "JPEG", 90));
  std::string progressive;
  {
    const std::string path = (Dir() / "progressive.jpg").string();
    QImageWriter writer(QString::fromStdString(path), "JPEG");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(picture));
    progressive = ReadBytes(path);
  }
  // Several scans: really progressive.
  ASSERT_NE(progressive.find("\xff\xda"), progressive.rfind("\xff\xda"));
  // Guards the test itself: if the writer ignored the progressive setting, both rounds would check
  // the same kind of file.
  ASSERT_NE(progressive, baseline);

  // Put in place before the decodes so that the end of the test can tell whether they left the
  // installed handler alone.
  const QtMessageHandler before = qInstallMessageHandler(CountingHandler);
  for (const auto& [what, bytes] : {std::pair{"baseline", baseline}, std::pair{"progressive", progressive}}) {
    SCOPED_TRACE(what);
    const std::string whole = Write(std::string(what) + "-whole.jpg", bytes);
    QImage plain;
    ASSERT_TRUE(QImageReader(QString::fromStdString(whole)).read(&plain));
    plain.convertTo(QImage::Format_RGB32);
    // The intact file must decode to the same pixels as a plain read, which shows that the refusal
    // below comes from the damage and not from the kind of JPEG.
    EXPECT_EQ(DecodePicture(whole), plain);

    const std::string cut = Write(std::string(what) + "-cut.jpg", CutEntropyData(bytes));
    EXPECT_THROW(DecodePicture(cut), PictureError);
    messages.shown.clear();
    Load(cut);
    ExpectLoadFailed();
  }
  // Other warnings still reach the handler that was there, which is put back.
  warnings_seen = 0;
  // The count was set to zero just above because reading the damaged files may have produced
  // warnings of its own; exactly one must arrive now.
  qWarning("an unrelated warning");
  EXPECT_EQ(warnings_seen, 1);
  // Does two jobs: installing the earlier handler returns the one it replaces, which must still be
  // the counting one after all the decodes.
  EXPECT_EQ(qInstallMessageHandler(before), CountingHandler);
}

// Damage is told to the decode that met it, not to one running beside it.
TEST_F(PictureTest, DecodesOnSeveralThreadsEachSeeTheirOwnDamage) {
  const std::string good_bytes = ReadBytes(Save(Detailed(256, 192), "good.jpg", "JPEG", 90));
  const std::string good = Write("good.jpg", good_bytes);
  const std::string cut = Write("cut.jpg", CutEntropyData(good_bytes));
  // Each thread writes to its own element, so no lock is needed, and the results are read after
  // the threads have been joined.
  std::vector<int> failures(8, 0);
  std::vector<std::thread> threads;
  // The thread number is captured by value because the loop variable changes while the threads
  // run. Even numbers decode the good file and odd ones the cut file.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        try {
          DecodePicture(t % 2 == 0 ? good : cut);
        } catch (const PictureError&) {
          ++failures[t];
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  // Damage reported to the wrong decode would show on either side: a good thread above 0, or a cut
  // thread below its 20 failures.
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], t % 2 == 0 ? 0 : 20) << "thread " << t;
}

TEST_F(PictureTest, GoodPicturesDecodeAsAPlainReadDoes) {
  // Both results come from the same saved file, so JPEG's losses are equal on each side and exact
  // equality can be asked for.
  const QImage picture = Detailed(64, 48);
  for (const char* format : {"JPEG", "PNG", "BMP"}) {
    SCOPED_TRACE(format);
    const std::string path = Save(picture, std::string("good.") + format, format, 90);
    QImage plain;
    ASSERT_TRUE(QImageReader(QString::fromStdString(path)).read(&plain));
    plain.convertTo(QImage::Format_RGB32);
    EXPECT_EQ(DecodePicture(path), plain);
  }
}

// A photograph stored on its side, with an EXIF orientation tag saying how
// to turn it, loads upright as viewers show it: a 16 x 8 picture, white on
// its left half and black on its right, tagged with each turn.
std::string WithOrientation(const std::string& jpeg, int orientation) {
  // Builds the smallest TIFF block that carries the tag: a little-endian header, the offset 8 of
  // the directory that follows at once, and one directory entry.
  std::string tiff = "II*";
  tiff += '\0';
  tiff += LittleEndian(8);
  // The six bytes are an entry count of 1, tag 0x0112 for orientation and type 3, a 16-bit number;
  // then comes a value count of 1. The value sits in the low byte of a 4-byte field, and the
  // closing zero says that no further directory follows.
  tiff += std::string("\x01\x00\x12\x01\x03\x00", 6) + LittleEndian(1);
  tiff += static_cast<char>(orientation);
  tiff += std::string(3, '\0') + LittleEndian(0);
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The segment length counts its own two bytes but not the marker: a payload of 6 + 26 = 32 bytes
  // gives 34, stored high byte first.
  const std::size_t length = payload.size() + 2;
  const std::string app1 =
      std::string("\xff\xe1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 255) + payload;
  // The segment goes directly after the two-byte start-of-image marker, with the rest of the file
  // unchanged behind it.
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

TEST_F(PictureTest, ATaggedPhotographLoadsUpright) {
  QImage stored(16, 8, QImage::Format_RGB32);
  stored.fill(qRgb(0, 0, 0));
  // Each half is 8 pixels wide, the size of a JPEG block, so the sharp edge falls between blocks
  // and leaves the sampled pixels close to pure white and black.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) stored.setPixel(x, y, qRgb(255, 255, 255));
  const std::string jpeg = ReadBytes(Save(stored, "stored.jpg", "JPEG", 100));
  struct Case {
    int orientation, width, height;
    int white_x, white_y, black_x, black_y;  // a pixel well inside each half, upright
  } const cases[] = {
      {1, 16, 8, 2, 4, 13, 4},  // upright as stored
      {3, 16, 8, 13, 4, 2, 4},  // upside down
      {6, 8, 16, 4, 2, 4, 13},  // turned a quarter clockwise to view: the left edge on top
      {8, 8, 16, 4, 13, 4, 2},  // a quarter the other way: the left edge at the bottom
  };
  // For orientation 6 a stored pixel (x, y) ends up at (7 - y, x): the white pixel (2, 3) moves to
  // (4, 2), and the size turns from 16 x 8 into 8 x 16.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    messages.shown.clear();
    Load(Write("tagged-" + std::to_string(c.orientation) + ".jpg", WithOrientation(jpeg, c.orientation)));
    ASSERT_EQ(messages.shown, std::vector<std::string>{"Matrix Created Successfully"});
    EXPECT_EQ(state.ImageWidth, c.width);
    EXPECT_EQ(state.ImageHeight, c.height);
    EXPECT_GT(state.ColorMatrix(c.white_x, c.white_y).R, 240);
    EXPECT_LT(state.ColorMatrix(c.black_x, c.black_y).R, 15);
  }
}

// A small JPEG whose frame header claims 40000 x 40000 is refused at once.
TEST_F(PictureTest, AJpegClaimingMorePixelsThanItsDataHoldsIsRefusedAtOnce) {
  std::string jpeg = ReadBytes(Save(Detailed(64, 48), "small.jpg", "JPEG", 90));
  // Finds the baseline frame header, the kind Qt's writer makes unless progressive scans are asked
  // for. After the marker come two length bytes and one precision byte, so height is at offsets 5
  // and 6 and width at 7 and 8.
  const std::size_t sof = jpeg.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = static_cast<char>(40000 >> 8);
  jpeg[sof + 6] = static_cast<char>(40000 & 255);
  jpeg[sof + 7] = static_cast<char>(40000 >> 8);
  jpeg[sof + 8] = static_cast<char>(40000 & 255);
  // The two seconds also cover writing the small file. The limit is generous, but filling 40000 x
  // 40000 pixels, 6.4 GB at 4 bytes each, should not fit in it.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(DecodePicture(Write("claims.jpg", jpeg)), PictureError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(PictureTest, ABmpBeyondTheReadersSidesIsRefusedWithItsOwnMessage) {
  // Each side is tried alone beyond 16384 while the other stays small, so a check on the pixel
  // count would not be enough: 20000 x 100 is only 2 million pixels.
  for (const auto& [width, height] : {std::pair{20000u, 100u}, std::pair{100u, 20000u}}) {
    try {
      DecodePicture(Write("wide.bmp", BmpHeaderOnly(width, height)));
      ADD_FAILURE() << "decoded";
    } catch (const PictureTooLarge& e) {
      EXPECT_STREQ(e.what(), "The picture is larger than 16384 x 16384 pixels, which this reader cannot load.");
    }
  }
  // Top-down (negative height) counts its size too; the limit itself loads.
  EXPECT_THROW(DecodePicture(Write("tall.bmp", BmpHeaderOnly(100, static_cast<std::uint32_t>(-20000)))),
               PictureTooLarge);
  QImage edge(16384, 1, QImage::Format_RGB32);
  edge.fill(qRgb(1, 2, 3));
  EXPECT_EQ(DecodePicture(Save(edge, "edge.bmp", "BMP")).size(), QSize(16384, 1));
}

// 16-bit grey and 16-bit RGBA pictures, PNG and TIFF, load with their
// 16-bit colours kept exactly when asked for; 8-bit ones keep none, and
// the 8-bit matrix is the same either way.
// Pixels not fully opaque: at their stored colour unless asked, else laid
// over white or black, half-transparent ones blended, in the 8-bit colours
// and the 16-bit ones alike; an opaque picture is as it was.
TEST_F(PictureTest, TransparentPixelsAreLaidOverWhiteOrBlackWhenAsked) {
  QImage logo(3, 1, QImage::Format_ARGB32);
  logo.setPixel(0, 0, qRgba(0, 0, 0, 0));        // nothing drawn
  logo.setPixel(1, 0, qRgba(200, 100, 50, 128));  // an edge's blend
  logo.setPixel(2, 0, qRgba(10, 20, 30, 255));    // the logo itself
  // The 16-bit counterpart of the same three pixels: 0xc800 is 200 x 256, and an alpha of 0x8000
  // is about one half.
  QImage deep(3, 1, QImage::Format_RGBA64);
  deep.setPixelColor(0, 0, QColor::fromRgba64(0, 0, 0, 0));
  deep.setPixelColor(1, 0, QColor::fromRgba64(0xc800, 0x6400, 0x3200, 0x8000));
  deep.setPixelColor(2, 0, QColor::fromRgba64(0x0a00, 0x1400, 0x1e00, 0xffff));
  const std::string eight = Save(logo, "logo.png", "PNG"), sixteen = Save(deep, "deep-logo.png", "PNG"),
                    opaque = Save(ThreeByTwo(), "opaque.png", "PNG");
  // Holds the expected colours of the first two pixels, in 8 and in 16 bits. The third is opaque
  // and must come out the same for every setting, so it has no fields here.
  struct Case {
    Transparency as;
    PixelRGB none, half;
    PixelRGB16 deep_none, deep_half;
  };
  // Over black the 8-bit blend is 200 * 128 / 255 = 100.4, stored as 100. Over white in 16 bits it
  // is 51200 * 32768 / 65535 + 32767 = 58367.4, stored as 0xe3ff.
  const Case cases[] = {
      {Transparency::kStored, {0, 0, 0}, {200, 100, 50}, {0, 0, 0}, {0xc800, 0x6400, 0x3200}},
      // c a + b (1 - a), rounded: 200 * 128/255 + 255 * 127/255 = 227.9
      {Transparency::kWhite, {255, 255, 255}, {227, 177, 152}, {65535, 65535, 65535}, {0xe3ff, 0xb1ff, 0x98ff}},
      {Transparency::kBlack, {0, 0, 0}, {100, 50, 25}, {0, 0, 0}, {0x6400, 0x3200, 0x1900}},
  };
  // Set before the loads because the 16-bit matrix is filled just when this is on.
  state.PreciseHeights = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.as));
    state.TransparentAs = c.as;
    Load(eight);
    ASSERT_TRUE(state.ImageLoaded);
    // This reports what the file contains, so it stays true even when the pixels have been laid
    // over a background.
    EXPECT_TRUE(surface.HasTransparentPixels());
    EXPECT_EQ(state.ColorMatrix(0, 0), c.none);
    EXPECT_EQ(state.ColorMatrix(1, 0), c.half);
    EXPECT_EQ(state.ColorMatrix(2, 0), (PixelRGB{10, 20, 30}));
    // Shown as the heights take it: opaque.
    EXPECT_EQ(surface.Image().pixel(0, 0), qRgb(c.none.R, c.none.G, c.none.B));
    EXPECT_EQ(surface.Image().pixel(1, 0), qRgb(c.half.R, c.half.G, c.half.B));
    Load(sixteen);
    ASSERT_TRUE(state.ImageLoaded);
    ASSERT_FALSE(state.DeepColorMatrix.Empty());
    EXPECT_EQ(state.DeepColorMatrix(0, 0), c.deep_none);
    EXPECT_EQ(state.DeepColorMatrix(1, 0), c.deep_half);
    EXPECT_EQ(state.DeepColorMatrix(2, 0), (PixelRGB16{0x0a00, 0x1400, 0x1e00}));
    EXPECT_EQ(state.ColorMatrix(0, 0), c.none);
    Load(opaque);
    // The previous load had transparent pixels, so this also shows that the flag is worked out
    // anew for each picture.
    EXPECT_FALSE(surface.HasTransparentPixels());
    EXPECT_EQ(state.ColorMatrix(0, 0), (PixelRGB{255, 0, 0}));
  }
}

TEST_F(PictureTest, SixteenBitPicturesKeepEveryLevelWhenAsked) {
  QImage grey(300, 7, QImage::Format_Grayscale16);
  QImage colour(5, 4, QImage::Format_RGBA64);
  for (int y = 0; y < grey.height(); ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(grey.scanLine(y));
    // The sum can pass 65535 and the cast wraps it: x = 299, y = 6 gives 118892, stored as 53356.
    // That is harmless here, since the values need only vary in their low bytes, where a detour
    // through 8 bits would show.
    for (int x = 0; x < grey.width(); ++x) row[x] = static_cast<std::uint16_t>(x * 217 + y * 9001 + 3);
  }
  for (int y = 0; y < colour.height(); ++y)
    for (int x = 0; x < colour.width(); ++x)
      colour.setPixelColor(x, y, QColor::fromRgba64(static_cast<quint16>(x * 13001 + 1), static_cast<quint16>(y * 257 + 2),
                                                    static_cast<quint16>(65535 - x - y), 65535));
  // Expected values are read from the picture in memory, not from the saved file, so a loss in
  // either saving or loading is caught.
  auto deep_of = [](const QImage& image, int x, int y) {
    const QRgba64 c = image.pixelColor(x, y).rgba64();
    return PixelRGB16{c.red(), c.green(), c.blue()};
  };
  for (const char* format : {"PNG", "TIFF"})
    for (const QImage* picture : {&grey, &colour}) {
      SCOPED_TRACE(std::string(format) + (picture == &grey ? " grey" : " colour"));
      const std::string path = Save(*picture, std::string("deep.") + format, format);
      state.PreciseHeights = false;
      Load(path);
      ASSERT_TRUE(state.ImageLoaded);
      EXPECT_TRUE(state.DeepColorMatrix.Empty());
      EXPECT_TRUE(surface.HasDeepColors());  // not kept, but there
      // A copy is needed because the second load fills the same matrix again.
      const Grid<PixelRGB> plain = state.ColorMatrix;

      state.PreciseHeights = true;
      Load(path);
      ASSERT_TRUE(state.ImageLoaded);
      ASSERT_EQ(state.DeepColorMatrix.MaxI(), picture->width() - 1);
      ASSERT_EQ(state.DeepColorMatrix.MaxJ(), picture->height() - 1);
      for (int x = 0; x < picture->width(); ++x)
        for (int y = 0; y < picture->height(); ++y) {
          ASSERT_EQ(state.DeepColorMatrix(x, y), deep_of(*picture, x, y)) << x << "," << y;
          ASSERT_EQ(state.ColorMatrix(x, y), plain(x, y));
        }
    }
  // An 8-bit picture under PreciseHeights has no 16-bit colours.
  state.PreciseHeights = true;
  // The load before this one left 16-bit colours in the state, so an empty matrix here also proves
  // that they were discarded.
  Load(Save(ThreeByTwo(), "eight.png", "PNG"));
  ASSERT_TRUE(state.ImageLoaded);
  EXPECT_TRUE(state.DeepColorMatrix.Empty());
  EXPECT_FALSE(surface.HasDeepColors());
}

// Feeds UsableMemoryBytes a table of file contents in place of the real system files. The expected
// figure is the smallest of the available memory and the control group limits that can be read, or
// the largest 64-bit number when nothing usable is found.
TEST(UsableMemory, ReadsMeminfoAndTheProcessesControlGroup) {
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  const std::string meminfo = "MemTotal:       24680644 kB\nMemFree: 100 kB\nMemAvailable:   20000000 kB\n";
  const std::int64_t available = 20000000LL * 1024;
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::int64_t bytes;
  };
  // In the parent case the group itself says max while the folder above says 5000, so the search
  // must go upwards. The "unlimited" v1 number is an ordinary value larger than the available
  // memory, so taking the minimum is enough to drop it.
  const Case cases[] = {
      {"nothing readable", {}, kNone},
      {"meminfo alone", {{"/proc/meminfo", meminfo}}, available},
      {"v2 limit below available",
       {{"/proc/meminfo", meminfo}, {"/proc/self/cgroup", "0::/jobs/one\n"},
        {"/sys/fs/cgroup/jobs/one/memory.max", "1073741824\n"}},
       1073741824},
      {"v2 max",
       {{"/proc/meminfo", meminfo}, {"/proc/self/cgroup", "0::/jobs/one\n"},
        {"/sys/fs/cgroup/jobs/one/memory.max", "max\n"}},
       available},
      {"v2 parent's limit",
       {{"/proc/meminfo", meminfo}, {"/proc/self/cgroup", "0::/jobs/one\n"},
        {"/sys/fs/cgroup/jobs/one/memory.max", "max\n"}, {"/sys/fs/cgroup/jobs/memory.max", "5000\n"}},
       5000},
      {"v2 group file missing", {{"/proc/meminfo", meminfo}, {"/proc/self/cgroup", "0::/gone\n"}}, available},
      {"v2 in the unified mount of a hybrid",
       {{"/proc/meminfo", meminfo}, {"/proc/self/cgroup", "4:memory:/\n0::/u\n"},
        {"/sys/fs/cgroup/unified/u/memory.max", "7000\n"}},
       7000},
      {"v1 limit",
       {{"/proc/meminfo", meminfo}, {"/proc/self/cgroup", "5:cpu:/\n4:cpuacct,memory:/box\n0::/\n"},
        {"/sys/fs/cgroup/memory/box/memory.limit_in_bytes", "2147483648\n"}},
       2147483648},
      {"v1 unlimited",
       {{"/proc/meminfo", meminfo}, {"/proc/self/cgroup", "4:memory:/box\n"},
        {"/sys/fs/cgroup/memory/box/memory.limit_in_bytes", "9223372036854771712\n"}},
       available},
      {"v1 group folder not mounted",
       {{"/proc/meminfo", meminfo}, {"/proc/self/cgroup", "4:memory:/outer/box\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "3000\n"}},
       3000},
      {"limit without meminfo",
       {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/memory.max", "123456\n"}}, 123456},
      {"garbage", {{"/proc/meminfo", "MemAvailable: lots\n"}, {"/proc/self/cgroup", "junk\n"}}, kNone},
  };
  for (const Case& c : cases) {
    // A path that is not in the table gives nullopt, standing for a file that cannot be read.
    const auto read = [&](const std::string& path) -> std::optional<std::string> {
      const auto it = c.files.find(path);
      if (it == c.files.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(UsableMemoryBytes(read), c.bytes) << c.what;
  }
}

// Checks the real machine with bounds alone, since the exact figure changes with load and control
// group limits.
TEST(UsableMemory, OnThisMachineIsPositiveAndAtMostItsMemory) {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::int64_t total_kb = 0;
  while (in >> key && key != "MemTotal:") in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  // The loop stopped right after the MemTotal key, so the next number in the stream is its value
  // in kB. If the key was not found the stream has failed and the test ends here.
  ASSERT_TRUE(in >> total_kb);
  const std::int64_t pixels = MaxPicturePixels();
  EXPECT_GT(pixels, 0);
  // The cap must leave room for 14 bytes a pixel within the installed memory: 14,000,000 kB would
  // allow at most 1,024,000,000 pixels.
  EXPECT_LE(pixels * 7 * 2, total_kb * 1024);
}

}  // namespace
}  // namespace tessary
