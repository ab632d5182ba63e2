// Pictures from anywhere, loaded in the real window: what cannot be read
// gives "ERROR! Problem Loading image!" and leaves the program usable;
// every layout of the formats we claim loads with the right colours.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QSettings>
#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "hardening.h"
#include "model/job_settings.h"
#include "picture_files.h"
#include "ui_harness.h"

namespace tessary::testing {
namespace {

// Builds picture files in memory, both broken and sound, and feeds them to the window through
// Harness and to the batch program through RunBatch. Broken ones must give the load message; in
// the window a good picture must then load and post, which shows that the failure left nothing
// behind. Sound ones come from GoodPictures, which pairs the bytes of each file with a function
// giving the colour expected at each pixel and a tolerance. One test checks the headers of those
// files, so that each really has the layout it is named for, and another loads them and compares
// the pixels.
std::string Encoded(const QImage& image, const char* format, int quality = -1, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // The default of -1 leaves the writer's own quality in place.
  if (quality >= 0) writer.setQuality(quality);
  writer.setProgressiveScanWrite(progressive);
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return bytes.toStdString();
}

// Smooth enough for JPEG to keep each pixel within a few levels.
QImage Smooth(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  // Red stays within a byte up to x = 71 and green up to y = 100. The largest picture made here,
  // 64 x 48, reaches red 229 and green 106.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(40 + 3 * x, 200 - 2 * y, 120));
  return image;
}

// The window after a failed load: one message, nothing counts as loaded,
// and the pipeline commands refuse rather than read a stale matrix.
void ExpectRefusedAndUsable(Harness& h, const std::string& good_picture, const ScratchDir& dir) {
  // From the second bad picture on, the window still holds the good picture loaded at the end of
  // the previous call, so these checks also show that a failed load discards what was there.
  EXPECT_EQ(h.TakeMessages(), std::vector<std::string>{kLoadFailed});
  EXPECT_FALSE(h.window.State().ImageLoaded);
  EXPECT_EQ(h.window.State().ColorMatrix.Size(), 1u);
  h.Click("Command2");
  h.Click("Command3");
  // One refusal for each of the two commands clicked.
  EXPECT_EQ(h.TakeMessages(), (std::vector<std::string>{kNoImage, kNoImage}));
  EXPECT_FALSE(h.window.CommandRunning());

  // The same window must now load a sound picture and post a job from it.
  h.LoadPicture(QString::fromStdString(good_picture));
  EXPECT_EQ(h.TakeMessages(), std::vector<std::string>{kLoaded});
  h.ChooseOutFile(QString::fromStdString(dir / "after.nc"));
  h.Click("Command2");
  EXPECT_EQ(h.TakeMessages(), std::vector<std::string>{kPosted});
}

TEST(BadPictures, EachFailsWithTheLoadMessageAndTheWindowCarriesOn) {
  ScratchDir dir;
  const std::string good = dir / "good.bmp";
  WriteFile(good, Encoded(Smooth(30, 20), "BMP"));
  const std::string jpeg = Encoded(Smooth(64, 48), "JPEG", 90);
  // A folder whose name ends like a picture's, so the name alone cannot give it away.
  fs::create_directories(dir.path() / "folder.jpg");

  struct Case {
    const char* what;
    std::string name, bytes;
  };
  const Case cases[] = {
      {"a zero-byte file", "empty.jpg", ""},
      {"text renamed .jpg", "notes.jpg", "G00Z0.1\r\nX0.Y0.\r\nG01\r\n"},
      {"a truncated JPEG", "cut.jpg", jpeg.substr(0, jpeg.size() / 2)},
      {"a JPEG of its start marker only", "marker.jpg", std::string("\xff\xd8", 2)},
      {"a JPEG of its start and end markers", "markers.jpg", std::string("\xff\xd8\xff\xd9", 4)},
      {"a PNG header claiming 100000 x 100000", "vast.png", PngHeader(100000, 100000)},
      {"a BMP of negative width", "negative.bmp", BmpHeader(-40, 30)},
      {"a BMP of zero width", "zero.bmp", BmpHeader(0, 30)},
  };
  // One window takes all the cases in turn, so damage left by one would show in the next.
  Harness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / c.name, c.bytes);
    h.LoadPicture(QString::fromStdString(dir / c.name));
    ExpectRefusedAndUsable(h, good, dir);
  }
  {
    SCOPED_TRACE("a folder chosen as the picture");
    h.LoadPicture(QString::fromStdString(dir / "folder.jpg"));
    ExpectRefusedAndUsable(h, good, dir);
  }
  {
    SCOPED_TRACE("a file removed between choosing and loading");
    const std::string gone = dir / "gone.bmp";
    WriteFile(gone, Encoded(Smooth(8, 8), "BMP"));
    // The answer is queued before the click that opens the dialog. The file still exists when it
    // is chosen and is gone by the time Command1 loads it.
    h.dialog.answers.push_back(gone);
    h.Click("cmd_browseimage");
    fs::remove(gone);
    h.Click("Command1");
    ExpectRefusedAndUsable(h, good, dir);
  }
}

// The batch front end on the same files: exit code 1 with the message and,
// on a line of its own, what kept the picture from loading; never a signal.
TEST(BadPictures, TheBatchFrontEndRefusesThemWithExitCodeOne) {
  ScratchDir dir;
  fs::create_directories(dir.path() / "folder.bmp");
  const std::string jpeg = Encoded(Smooth(64, 48), "JPEG", 90);
  struct Case {
    std::string name, bytes, cause;
  };
  // The HEIC bytes need their explicit length of 24 because they contain zero bytes, at which a
  // plain C string would end. The literal is split after \x18 because the f that follows is a hex
  // digit and would be read as part of the escape. The vast PNG's 100000 x 100000 gives the
  // 10000000000 pixels in its message.
  const Case cases[] = {
      {"folder.bmp", "", "not a file"},
      {"missing.bmp", "", "no such file"},
      {"empty.jpg", "", "empty file"},
      {"notes.jpg", "hello", "not a picture, or a format no image plugin reads"},
      {"phone.heic",
       std::string("\0\0\0\x18"
                   "ftypheic\0\0\0\0mif1heic",
                   24),
       "a HEIC or AVIF picture (as phones save them), which no image plugin here reads: save it as JPEG or "
       "PNG "
       "first"},
      {"cut.jpg", jpeg.substr(0, jpeg.size() - 7), "the picture is damaged: *"},
      {"marker.jpg", std::string("\xff\xd8", 2), "*"},
      {"vast.png", PngHeader(100000, 100000), "too large (10000000000 pixels; this machine takes at most *"},
      {"negative.bmp", BmpHeader(-40, 30), "*"},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    SCOPED_TRACE(path);
    // Empty bytes mean that nothing is written: folder.bmp is already a folder and missing.bmp
    // must stay absent. Only empty.jpg is wanted as a real file of zero bytes.
    if (c.name == "empty.jpg" || !c.bytes.empty()) WriteFile(path, c.bytes);
    const BatchResult r = RunBatch({"--image", path, "--out", dir / "job.nc"}, dir.path());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1);
    // A cause ending in '*' is the start of the line (the rest is the
    // decoder's own words), whole otherwise.
    const std::string said = kLoadFailed + "\nCannot load picture \"" + path + "\": " + c.cause;
    if (c.cause.back() == '*') {
      // Finding the text at position 0 means that the output starts with it. The two newlines
      // counted next hold the decoder's words to the one line after the load message.
      EXPECT_EQ(r.err.rfind(said.substr(0, said.size() - 1), 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    } else {
      EXPECT_EQ(r.err, said + ".\n");
    }
    EXPECT_EQ(r.out, "");
    // A refused picture must not leave a toolpath behind.
    EXPECT_FALSE(fs::exists(dir.path() / "job.nc"));
  }
}

// A picture that must load, with what each pixel must read as.
struct GoodPicture {
  const char* what;
  std::string name, bytes;
  int width, height;
  std::function<Rgb(int x, int y)> expected;
  // 0 asks for the exact colour; lossy or rounded formats get a few levels.
  int tolerance;  // per channel
};

std::vector<Rgb> Palette16() {
  std::vector<Rgb> colours;
  // Red climbs from 0 to 255 while green falls from 255 to 60, and blue wraps: entry 15 is 255,
  // 60, 41. No two entries share a value in any channel, so a wrong palette index shows in all
  // three.
  for (int k = 0; k < 16; ++k)
    colours.push_back({static_cast<std::uint8_t>(k * 17), static_cast<std::uint8_t>(255 - k * 13),
                       static_cast<std::uint8_t>((k * 71) % 256)});
  return colours;
}

// What a 16-bit pixel of colour c reads as: each channel's five (or six)
// stored bits scaled up to eight, give or take the decoder's rounding.
Rgb Widened16(Rgb c, bool r565) {
  const int g_bits = r565 ? 6 : 5;
  // Scales the stored bits so that the highest level becomes 255. A value of 100 keeps 12 in five
  // bits and reads as 98; in six bits it keeps 25 and reads as 101.
  auto widen = [](int v, int bits) { return static_cast<std::uint8_t>(v * 255 / ((1 << bits) - 1)); };
  return {widen(c.r >> 3, 5), widen(c.g >> (8 - g_bits), g_bits), widen(c.b >> 3, 5)};
}

std::vector<GoodPicture> GoodPictures() {
  std::vector<GoodPicture> pictures;
  // A width of 13 leaves rows that do not fill whole four-byte units at most depths, so the
  // padding of BMP rows is exercised: 13 bytes become 16 at 8 bits a pixel, and 39 become 40 at
  // 24.
  const IndexedPicture two = Stripes(13, 7, {{3, 4, 5}, {250, 251, 252}});
  const IndexedPicture sixteen = Stripes(13, 7, Palette16());
  const IndexedPicture many = [] {
    std::vector<Rgb> colours;
    // Forty colours are more than a 4-bit palette holds. The channels stay within a byte: at k =
    // 39 they are 234, 225 and 16.
    for (int k = 0; k < 40; ++k)
      colours.push_back({static_cast<std::uint8_t>(k * 6), static_cast<std::uint8_t>(k * 5 + 30),
                         static_cast<std::uint8_t>(250 - k * 6)});
    return Stripes(13, 7, colours);
  }();
  // The inner function keeps its own copy of the picture, because it is called after GoodPictures
  // has returned and its locals are gone.
  auto exact = [](const IndexedPicture& p) { return [p](int x, int y) { return p.Colour(x, y); }; };
  pictures.push_back({"1-bit BMP", "1.bmp", Bmp(two, BmpLayout::k1Bit), 13, 7, exact(two), 0});
  pictures.push_back({"4-bit BMP", "4.bmp", Bmp(sixteen, BmpLayout::k4Bit), 13, 7, exact(sixteen), 0});
  pictures.push_back({"8-bit BMP", "8.bmp", Bmp(many, BmpLayout::k8Bit), 13, 7, exact(many), 0});
  pictures.push_back({"RLE 4-bit BMP", "rle4.bmp", Bmp(sixteen, BmpLayout::k4BitRle), 13, 7, exact(sixteen), 0});
  pictures.push_back({"RLE 8-bit BMP", "rle8.bmp", Bmp(many, BmpLayout::k8BitRle), 13, 7, exact(many), 0});
  // Five-bit levels lie about 8 apart, so the tolerance is roughly one level.
  pictures.push_back({"16-bit BMP", "16.bmp", Bmp(many, BmpLayout::k16Bit555), 13, 7,
                      [many](int x, int y) { return Widened16(many.Colour(x, y), false); }, 8});
  pictures.push_back({"16-bit 565 BMP", "565.bmp", Bmp(many, BmpLayout::k16Bit565), 13, 7,
                      [many](int x, int y) { return Widened16(many.Colour(x, y), true); }, 8});
  pictures.push_back({"24-bit BMP", "24.bmp", Bmp(many, BmpLayout::k24Bit), 13, 7, exact(many), 0});
  pictures.push_back({"32-bit BMP", "32.bmp", Bmp(many, BmpLayout::k32Bit), 13, 7, exact(many), 0});
  pictures.push_back(
      {"32-bit bit-field BMP", "32f.bmp", Bmp(many, BmpLayout::k32BitBitfields), 13, 7, exact(many), 0});
  pictures.push_back({"top-down BMP", "top.bmp", Bmp(many, BmpLayout::k24Bit, true), 13, 7, exact(many), 0});
  pictures.push_back({"top-down 8-bit BMP", "top8.bmp", Bmp(many, BmpLayout::k8Bit, true), 13, 7, exact(many), 0});

  const QImage smooth = Smooth(40, 24);
  // Expected colours are read from the image as it was before encoding. The image is captured by
  // value for the same reason as in exact.
  auto of = [](const QImage& image) {
    return [image](int x, int y) {
      const QRgb p = image.pixel(x, y);
      return Rgb{static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                 static_cast<std::uint8_t>(qBlue(p))};
    };
  };
  pictures.push_back({"progressive JPEG", "progressive.jpg", Encoded(smooth, "JPEG", 95, true), 40, 24, of(smooth), 8});
  // Converted before encoding, so the expected colours are grey too and the tolerance covers only
  // the JPEG loss.
  const QImage grey = smooth.convertToFormat(QImage::Format_Grayscale8);
  pictures.push_back({"greyscale JPEG", "grey.jpg", Encoded(grey, "JPEG", 95), 40, 24, of(grey), 6});
  // Two blocks: cyan ink (shown as 0, 255, 255) and grey at 200 of 255 key.
  // The file keeps the inverted inks, as Adobe's files do.
  JpegBlocks cmyk{2, 1, 4, {255 - 255, 255 - 0, 255 - 0, 255 - 0, 255 - 0, 255 - 0, 255 - 0, 255 - 55}};
  // Each block is 8 pixels wide, so the colour changes at x = 8.
  pictures.push_back({"CMYK JPEG", "cmyk.jpg", Jpeg(cmyk, true), 16, 8,
                      [](int x, int) { return x < 8 ? Rgb{0, 255, 255} : Rgb{200, 200, 200}; }, 1});
  // Being static, the array can be used in the function below without a capture and outlives this
  // call. It must hold the same values as the samples in blocks.
  static constexpr std::uint8_t blocks_samples[4] = {0, 80, 160, 255};
  JpegBlocks blocks{2, 2, 1, {0, 80, 160, 255}};
  pictures.push_back({"greyscale JPEG written by hand", "blocks.jpg", Jpeg(blocks, false), 16, 16,
                      [](int x, int y) {
                        // Blocks are stored row by row, two to a row: pixel 3, 12 lies in block 1
                        // * 2 + 0 = 2 and reads as 160.
                        const std::uint8_t v = blocks_samples[(y / 8) * 2 + x / 8];
                        return Rgb{v, v, v};
                      },
                      0});

  // The expected colours come from the image after its reduction to a palette, so the colours lost
  // there do not count and the PNG must match exactly.
  QImage palette = smooth.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  pictures.push_back({"palette PNG", "palette.png", Encoded(palette, "PNG"), 40, 24, of(palette), 0});
  QImage deep(5, 3, QImage::Format_RGBA64);
  // The factors keep the channels within 16 bits: the largest are 0xcccc, 0xfffe and 0x48d0.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) deep.setPixelColor(x, y, QColor::fromRgba64(x * 0x3333, y * 0x7fff, 0x1234 * x));
  pictures.push_back({"16-bit PNG", "deep.png", Encoded(deep, "PNG"), 5, 3,
                      [deep](int x, int y) {
                        const QRgba64 p = deep.pixelColor(x, y).rgba64();
                        // Keeps the high byte. A decoder may round instead: 0x48d0 gives 72 here
                        // but 73 when scaled to the nearest level, hence the tolerance of 1.
                        return Rgb{static_cast<std::uint8_t>(p.red() >> 8), static_cast<std::uint8_t>(p.green() >> 8),
                                   static_cast<std::uint8_t>(p.blue() >> 8)};
                      },
                      1});
  QImage alpha(6, 4, QImage::Format_ARGB32);
  // Colours must load as stored, without blending by alpha: the pixel at 0, 0 is fully transparent
  // and must still read as 0, 0, 200.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) alpha.setPixel(x, y, qRgba(x * 40, y * 60, 200, (x * 50 + y * 10) % 256));
  pictures.push_back({"PNG with alpha", "alpha.png", Encoded(alpha, "PNG"), 6, 4, of(alpha), 0});
  return pictures;
}

// The files are what they say they are.
TEST(GoodPictures, TheFixturesHaveTheirLayouts) {
  for (const GoodPicture& p : GoodPictures()) {
    SCOPED_TRACE(p.what);
    const std::string& b = p.bytes;
    if (p.name.ends_with(".bmp")) {
      // name: bits a pixel, compression (0 none, 1 and 2 run-length, 3 bit fields), rows from the top
      const std::map<std::string, std::tuple<int, int, bool>> layouts = {
          {"1.bmp", {1, 0, false}},   {"4.bmp", {4, 0, false}},    {"8.bmp", {8, 0, false}},
          {"rle4.bmp", {4, 2, false}}, {"rle8.bmp", {8, 1, false}}, {"16.bmp", {16, 0, false}},
          {"565.bmp", {16, 3, false}}, {"24.bmp", {24, 0, false}},  {"32.bmp", {32, 0, false}},
          {"32f.bmp", {32, 3, false}}, {"top.bmp", {24, 0, true}},  {"top8.bmp", {8, 0, true}}};
      // A BMP added to GoodPictures needs an entry here too; without one the test stops before the
      // lookup below would throw.
      ASSERT_EQ(layouts.count(p.name), 1u);
      const auto [bits, compression, top_down] = layouts.at(p.name);
      // Bytes 28 and 30 are the low bytes of the bit depth and the compression. Byte 25 is the
      // high byte of the signed height, which is negative for rows stored from the top: -7 ends in
      // 0xff.
      EXPECT_EQ(static_cast<unsigned char>(b[28]), bits);
      EXPECT_EQ(static_cast<unsigned char>(b[30]), compression);
      EXPECT_EQ(static_cast<unsigned char>(b[25]) == 0xff, top_down);
    }
    if (p.name == "progressive.jpg") {
      // FF C2 is the marker that opens a progressive frame; FF C0, looked for below, opens a
      // baseline one.
      EXPECT_NE(b.find("\xff\xc2"), std::string::npos) << "no progressive frame";
    }
    if (p.name == "grey.jpg") {
      const std::size_t sof = b.find("\xff\xc0");
      ASSERT_NE(sof, std::string::npos);
      // The component count follows the marker (2 bytes), length (2), precision (1), height (2)
      // and width (2), so it sits 9 bytes after the marker's start.
      EXPECT_EQ(b[sof + 9], 1) << "components";
    }
    if (p.name.ends_with(".png")) {
      // The PNG signature and the start of the header chunk take 16 bytes, and width and height 8
      // more, which puts the depth at byte 24 and the colour type at 25. Type 3 is a palette, and
      // type 6 is colour with alpha.
      const int depth = static_cast<unsigned char>(b[24]), type = static_cast<unsigned char>(b[25]);
      if (p.name == "palette.png") {
        EXPECT_EQ(type, 3);
      }
      if (p.name == "deep.png") {
        EXPECT_EQ(depth, 16);
      }
      if (p.name == "alpha.png") {
        EXPECT_EQ(type, 6);
      }
    }
  }
}

TEST(GoodPictures, EachLoadsInTheWindowWithItsColoursAndPosts) {
  ScratchDir dir;
  Harness h;
  // Chosen once, before any picture: the choice must last through all the loads and posts below.
  h.ChooseOutFile(QString::fromStdString(dir / "part.nc"));
  for (const GoodPicture& p : GoodPictures()) {
    SCOPED_TRACE(p.what);
    WriteFile(dir / p.name, p.bytes);
    h.LoadPicture(QString::fromStdString(dir / p.name));
    // These three checks stop the test, since reading pixels from a matrix of another size would
    // make no sense.
    ASSERT_EQ(h.TakeMessages(), std::vector<std::string>{kLoaded});
    const WorkingState& state = h.window.State();
    ASSERT_EQ(state.ImageWidth, p.width);
    ASSERT_EQ(state.ImageHeight, p.height);
    EXPECT_EQ(h.LabelText(QStringLiteral("lbl_width_0")), QString::number(p.width));
    EXPECT_EQ(h.LabelText(QStringLiteral("lbl_width_1")), QString::number(p.height));
    int wrong = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const PixelRGB got = state.ColorMatrix(x, y);
        const Rgb want = p.expected(x, y);
        const bool near = std::abs(got.R - want.r) <= p.tolerance && std::abs(got.G - want.g) <= p.tolerance &&
                          std::abs(got.B - want.b) <= p.tolerance;
        // Only the first three wrong pixels are described, but the count goes on, so a badly
        // decoded picture fails without flooding the output.
        if (!near && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << ", " << y << ": " << int(got.R) << " " << int(got.G) << " "
                        << int(got.B) << ", expected " << int(want.r) << " " << int(want.g) << " " << int(want.b);
      }
    EXPECT_EQ(wrong, 0);
    h.Click("Command2");
    EXPECT_EQ(h.TakeMessages(), std::vector<std::string>{kPosted});
  }
  // The pictures went to this run's list of recent files, never the
  // user's own.
  const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tessary"),
                           QStringLiteral("Tessary"));
  // Settings opened with the same format and scope show where such settings are stored in this
  // process, which must be under the temporary folder.
  EXPECT_TRUE(settings.fileName().startsWith(QDir::tempPath() + QLatin1Char('/')))
      << settings.fileName().toStdString();
  // The newest picture comes first in the list, so the last one loaded is at index 0.
  EXPECT_EQ(h.window.RecentPictures().value(0).toStdString(), dir / GoodPictures().back().name);
}

}  // namespace
}  // namespace tessary::testing
