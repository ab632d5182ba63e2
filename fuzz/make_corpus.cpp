// Writes the seed corpora of the fuzz targets into the folder given:
// one subfolder a target, one small input a file. The pictures are made
// here, with Qt's writers and the hand-made files of the hardening tests.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hardening/picture_files.h"

namespace {

namespace fs = std::filesystem;
using namespace tessary::testing;

// Set once by main before the seed builders run; Put reads it, so a builder called earlier would
// write below the working directory instead.
fs::path g_root;

// Creates the target's folder when it is missing, so the builders can run in any order. A name
// used twice for one target replaces the earlier seed, because the stream truncates the file it
// opens.
void Put(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path folder = g_root / target;
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary);
  // Binary mode and the string's own size keep the seeds exact: "\r\n" stays two bytes, and the
  // zero bytes in the command-line and posting seeds do not end the text early.
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Encodes in memory and hands back the bytes. A quality below 0 leaves the writer's default in
// place. A failure is reported on standard error without stopping the run, and the result is then
// whatever was written, which is empty for a format Qt has no writer for; callers with optional
// formats test for that.
std::string Encoded(const QImage& image, const char* format, int quality = -1, bool progressive = false) {
  QByteArray bytes;
  // The buffer writes through a pointer into bytes, so bytes is declared first and outlives it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  writer.setProgressiveScanWrite(progressive);
  if (!writer.write(image)) std::fprintf(stderr, "could not write %s: %s\n", format, qPrintable(writer.errorString()));
  return bytes.toStdString();
}

// Paints in ARGB32 and converts at the end, so each format starts from the same colours. Width and
// height must be at least 2, as the ramps divide by width - 1 and height - 1. With width 9, x = 4
// gives red 4 * 255 / 8 = 127. Alpha starts at 40 and rises by 20 a column; qRgba keeps its low 8
// bits, so in a picture 32 wide the last column's 660 becomes 148.
QImage Gradient(int width, int height, QImage::Format format) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgba(x * 255 / (width - 1), y * 255 / (height - 1), (x * 37 + y * 11) % 256, 40 + x * 20));
  return image.convertToFormat(format);
}

void Pictures() {
  // 9 by 7 is no multiple of JPEG's 8 by 8 blocks, so the JPEG seeds made from it end in partly
  // filled blocks.
  const QImage rgb = Gradient(9, 7, QImage::Format_RGB32);
  Put("load_picture", "rgb.bmp", Encoded(rgb, "BMP"));
  Put("load_picture", "rgb.jpg", Encoded(rgb, "JPEG", 80));
  Put("load_picture", "progressive.jpg", Encoded(Gradient(16, 16, QImage::Format_RGB32), "JPEG", 75, true));
  Put("load_picture", "grey.jpg", Encoded(Gradient(9, 7, QImage::Format_Grayscale8), "JPEG", 80));
  Put("load_picture", "rgb.png", Encoded(rgb, "PNG"));
  Put("load_picture", "alpha.png", Encoded(Gradient(9, 7, QImage::Format_ARGB32), "PNG"));
  // RGBA64 holds 16 bits a channel, so this seed reaches the decoding of deep pictures, which the
  // 8-bit ones above do not.
  Put("load_picture", "deep.png", Encoded(Gradient(5, 4, QImage::Format_RGBA64), "PNG"));
  Put("load_picture", "palette.png", Encoded(rgb.convertToFormat(QImage::Format_Indexed8), "PNG"));
  Put("load_picture", "grey.png", Encoded(Gradient(9, 7, QImage::Format_Grayscale8), "PNG"));
  Put("load_picture", "mono.png", Encoded(rgb.convertToFormat(QImage::Format_Mono), "PNG"));
  // Some of these formats come from optional Qt plugins. Where one is absent Encoded returns
  // nothing and no seed is put, so the corpus may differ between machines.
  for (const char* format : {"TIFF", "WEBP", "PPM", "PGM", "PBM", "XPM", "XBM"}) {
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    const std::string bytes = Encoded(rgb, format, format == std::string("WEBP") ? 100 : -1);
    if (!bytes.empty()) Put("load_picture", "rgb." + QByteArray(format).toLower().toStdString(), bytes);
  }
  // An icon 32 pixels wide: the writer leaves the padding at the end of
  // each row of its mask unset, and rows of 32 have none, so the seed comes
  // out the same on every run.
  const std::string icon = Encoded(Gradient(32, 7, QImage::Format_RGB32), "ICO");
  if (!icon.empty()) Put("load_picture", "rgb.ico", icon);

  // Eight colours are too many for a 1-bit palette but fit the 4-bit one, so the 1-bit seed is
  // made from a picture of two colours and the other layouts share this list.
  const std::vector<Rgb> colours = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 255},
                                    {17, 34, 51},  {128, 128, 0}, {0, 200, 200}, {9, 9, 9}};
  const IndexedPicture two = Stripes(11, 5, {{0, 0, 0}, {255, 255, 255}});
  const IndexedPicture many = Stripes(11, 5, colours);
  Put("load_picture", "1bit.bmp", Bmp(two, BmpLayout::k1Bit));
  Put("load_picture", "4bit.bmp", Bmp(many, BmpLayout::k4Bit));
  Put("load_picture", "8bit.bmp", Bmp(many, BmpLayout::k8Bit));
  Put("load_picture", "rle4.bmp", Bmp(many, BmpLayout::k4BitRle));
  Put("load_picture", "rle8.bmp", Bmp(many, BmpLayout::k8BitRle));
  Put("load_picture", "16bit.bmp", Bmp(many, BmpLayout::k16Bit555));
  Put("load_picture", "565.bmp", Bmp(many, BmpLayout::k16Bit565));
  Put("load_picture", "32bit.bmp", Bmp(many, BmpLayout::k32Bit));
  Put("load_picture", "bitfields.bmp", Bmp(many, BmpLayout::k32BitBitfields));
  Put("load_picture", "topdown.bmp", Bmp(many, BmpLayout::k24Bit, true));
  Put("load_picture", "negative-width.bmp", BmpHeader(-4, 4));
  // 100000 by 100000 is 10,000,000,000 pixels, more than a 32-bit count can hold. The seeds
  // themselves stay small, being made by the header helpers with no pixel data passed in.
  Put("load_picture", "vast.bmp", BmpHeader(100000, 100000));
  Put("load_picture", "vast.png", PngHeader(100000, 100000));
  // The list holds one value for each block and component: 2 * 1 * 4 = 8 here, and 2 * 2 * 1 = 4
  // for the grey one below.
  JpegBlocks cmyk{2, 1, 4, {0, 255, 255, 255, 255, 255, 0, 200}};
  Put("load_picture", "cmyk.jpg", Jpeg(cmyk, true));
  JpegBlocks grey{2, 2, 1, {0, 80, 160, 255}};
  Put("load_picture", "blocks.jpg", Jpeg(grey, false));
  // JPEG's start-of-image marker with nothing after it.
  Put("load_picture", "marker-only.jpg", std::string("\xff\xd8", 2));
  const std::string jpeg = Encoded(rgb, "JPEG", 80);
  // The first half of a good JPEG: it starts as a real picture and then runs out of data.
  Put("load_picture", "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  // Opening the stream creates the file, so this leaves a seed of zero bytes.
  Put("load_picture", "empty", "");
  Put("load_picture", "text.jpg", "G00Z0.1\r\nX0.Y0.\r\n");
}

void Numbers() {
  // Besides plain decimals the list has hexadecimal and octal prefixes, signs and exponents with
  // nothing after them, and values at the edges of the types: 1e38 fits a float, 1.5e308 only a
  // double, and 1e999 neither.
  const char* const texts[] = {"0",     "-.1",  "15.",   ".0625",      "1 0",    "12abc", "abc",   "",
                               "1,5",   "1e2",  "2.5E-1", "&H10",      "&O777",  "&H7FFFFFFF", "&hff",
                               "1e999", "-1e999", "1e38", "-3e38",     "1e-45",  "-0",    "5.e3",  "+.5",
                               "+-1",   "\t1\n2", ".",    "-",         "1e+",    "1e-400", "0x10", "inf",
                               "nan",   "1.5e308", "4.9e-324", "123456789012345678901234567890"};
  int n = 0;
  // Seeds are named by their place in the list, so a text inserted in the middle renames those
  // after it; adding at the end keeps the old names.
  for (const char* text : texts) Put("parse_number", "seed-" + std::to_string(n++), text);
}

void Coordinates() {
  // Several values sit just inside or just outside -32768 to 32767, the range of a signed 16-bit
  // integer; others are small fractions where rounding decides the last digit.
  const char* const texts[] = {"3",       "-2",      "0",       "100",     "0.1",      "0.5",    "-0.05",
                               "-0.125",  "0.0625",  "1.23456", "0.03125", "0.09375",  "0.00015", "2.99999",
                               "3.00001", "0.00003", "-0.00003", "999.9999", "1234.5678", "32767.4", "32767",
                               "32767.5", "-32768.5", "-32768.6", "12345.67", "1000.0005", "-0"};
  int n = 0;
  for (const char* text : texts) Put("format_coord", "text-" + std::to_string(n++), text);
  // The counter runs on from the 27 texts, so these are bits-27 to bits-33.
  const float values[] = {1.0f, -0.0f, 1e-45f, 0.03125f, 32767.498f, -32768.5f, 1e30f};
  for (float value : values) {
    std::string bits(4, '\0');
    // Copies the float's four bytes in the machine's own order: 1.0f is 0x3f800000, stored as 00
    // 00 80 3f on a little-endian machine. Negative zero keeps its sign bit this way.
    std::memcpy(bits.data(), &value, 4);
    Put("format_coord", "bits-" + std::to_string(n++), bits);
  }
  // Written as bit patterns, a quiet NaN and positive infinity, so the seed's bytes do not depend
  // on how a NaN is computed.
  std::uint32_t nan_bits = 0x7fc00000u, inf_bits = 0x7f800000u;
  std::string bits(4, '\0');
  std::memcpy(bits.data(), &nan_bits, 4);
  Put("format_coord", "bits-nan", bits);
  std::memcpy(bits.data(), &inf_bits, 4);
  Put("format_coord", "bits-inf", bits);
}

void CommandLines() {
  const std::vector<std::vector<std::string>> lines = {
      {"--image", "a.bmp", "--out", "b.nc"},
      {"--image=a.jpg", "--out=b.nc", "--width", "2", "--normalize-height", "--horz-cuts", "100", "--cut-left"},
      {"--help"},
      {"-h"},
      {"--version"},
      {"--image", "a.bmp", "--no-cut-up", "--cut-up", "--cut-down", "--cut-right"},
      {"--image", "a.bmp", "--cutter-comp", "--cutter-dia", "-.5", "--height-squared", "--invert",
       "--top-bottom-amp", "--height-rooted"},
      {"--image", "a.bmp", "--invert-red", "--invert-green", "--invert-blue", "--ignore-red", "--ignore-green",
       "--ignore-blue"},
      {"--image", "a.bmp", "--heights", "h.csv", "--preview", "p.png", "--normalize-width"},
      {"--nope"},
      {"a.bmp"},
      {"--image"},
      {"--out", "b.nc"},
      {"--image", "a.bmp", "--z-bottom=-1e999", "--max-dip", "&H7FFFFFFF", "--left-x", "", "--feed-rate", "abc"},
      {"--image", "a.bmp", "--", "--width"},
  };
  int n = 0;
  for (const auto& line : lines) {
    std::string bytes;
    for (std::size_t k = 0; k < line.size(); ++k) {
      // A zero byte goes between arguments and not after the last: "--image" and "a.bmp" make 7 +
      // 1 + 5 = 13 bytes. An empty argument, as after --left-x, shows as two zero bytes side by
      // side.
      if (k) bytes += '\0';
      bytes += line[k];
    }
    Put("batch_options", "line-" + std::to_string(n++), bytes);
  }
}

void Postings() {
  // nx, ny, flags (directions, file), mode, then five field choices and the grid.
  auto job = [](std::uint8_t nx, std::uint8_t ny, std::uint8_t flags, std::uint8_t mode, std::string fields) {
    // Four single bytes lead the seed, in the order of the lambda's parameters; the field choices
    // and then the grid follow.
    std::string bytes{static_cast<char>(nx), static_cast<char>(ny), static_cast<char>(flags), static_cast<char>(mode)};
    bytes += fields;
    // The grid has (nx + 1) * (ny + 1) points of 12 bytes, with 2 bytes before them: 2 + 11 * 11 *
    // 12 = 1454 for a 10 by 10 job. The filling is a fixed pattern, so each run gives the same
    // seeds; 97 is odd, so 256 bytes in a row take 256 different values.
    for (int k = 0; k < 2 + (nx + 1) * (ny + 1) * 12; ++k) bytes += static_cast<char>((k * 97) % 256);
    return bytes;
  };
  // Five zero bytes, one for each field choice. They are built by count because a literal of zero
  // bytes would convert to an empty string.
  const std::string defaults(5, '\0');
  Put("post_out", "up", job(10, 10, 0x11, 0, defaults));
  Put("post_out", "all-directions", job(12, 9, 0x1f, 0, defaults));
  Put("post_out", "over-old-files", job(10, 10, 0x13, 16, defaults));
  Put("post_out", "write-fails", job(15, 15, 0x1f, 16 | 32, defaults));
  Put("post_out", "second-file-fails", job(15, 15, 0x1f, 16 | 32 | 64, defaults));
  Put("post_out", "rename-fails", job(10, 10, 0x3f, 16 | 128, defaults));
  Put("post_out", "raw-floats", job(3, 4, 0x1f, 1 | 2 | 4, defaults));
  Put("post_out", "wrong-size", job(10, 10, 0x11, 8, defaults));
  Put("post_out", "no-file", job(10, 10, 0x01, 0, defaults));
  Put("post_out", "no-direction", job(10, 10, 0x10, 0, defaults));
  // Z Clearance 0.25, Stock Top 0, Bottom -0.5, Max Dip and Rise 0.25 from the choices.
  Put("post_out", "dips-and-rises", job(10, 10, 0x11, 0, std::string("\x01\x13\x01\x00\x01\x14\x01\x13\x01\x13", 10)));
  // Ten bytes, two for each of the five choices, where the defaults take one byte each.
  Put("post_out", "extreme-fields", job(10, 10, 0x1f, 0, std::string("\x01\x08\x01\x09\x01\x0a\x01\x06\x01\x0a", 10)));
}

void Toolpaths() {
  // Neighbouring literals join into one seed and a comma ends it, so a lost comma would merge two
  // programs into one without any error.
  const char* const files[] = {
      // As the plain dialect writes a pass, and as a controller's dialect.
      "G00Z0.1\r\nX0.Y0.\r\nG01\r\nY.05Z-.02\r\nY.1Z-.05\r\nY.2\r\nG00Z0.1\r\nX.05Y.4\r\nG01\r\nY0.Z0.\r\n",
      "(a.png, part size 1 x 1 inch)\r\nG20\r\nG90 G94 G17\r\nM3 S18000\r\nG4 P2.\r\nG00Z0.1\r\nX0.Y0.\r\n"
      "G01Y0.Z-0.1F6.\r\nY0.4F20.\r\nG00Z0.1\r\nM5\r\nM2\r\n",
      "%\nG21 G0 X0 Y0 Z5\nG1 Z-1 F100\nX10 Y10 ; across\nN10 g1 x-2.5 y20 z-2\n%\n",
      // Rapids through the stock, a plunge, a dwell, a feed near nought.
      "G0 X0 Y0 Z-0.05\nG0 X0.4 Y0.4\nG1 Z-0.2 F0.001\nG4 P0.5\nG1 X0 Y0.4 Z0.1\n",
      // Another program's header: modes, one tool, its length offset, blending.
      "%\n(elsewhere)\nG90 G94 G17 G91.1\nG21\nG40 G49 G80 G54\nG64 P0.01 Q0.01\nT1 M6\nS18000 M3\nG4 P2\n"
      "M8\nG0 G43 Z5 H1\nX0 Y0\nG1 Z-1 F300\nX10\nT1\nG0 Z5\nM9 M5\nM30\n%\n",
      // Refused: an arc, relative moves, an open comment, a far position.
      "G0 X0 Y0 Z0\nG2 X1 Y1 I0.5 J0\n",
      "G91 G1 X1\n",
      "G0 (open\n",
      "G1 X0 Y0 Z0\nG1 X2000000\n",
      "T1 M6\nG0 X0 Y0 Z1\nT2 M6\n",
      // Retracts home and to the machine's Z0, the cutter set down again.
      "G0 X0 Y0 Z0.05\nG1 Z-0.05 F10\nX0.3\nG28 G91 Z0\nG90\nG0 X0.2 Y0.3\nZ0.1\nG1 Z-0.02\nG53 G0 Z0\nM30\n",
  };
  int n = 0;
  for (const char* file : files) Put("check_gcode", "file-" + std::to_string(n++), file);
}

void JobFiles() {
  // The doubled backslashes put the escapes into the file as text, such as \x20 spelled out in
  // four characters, so that the reader of the job file meets them and not the compiler.
  const char* const files[] = {
      "[tessary-job]\nversion = 1\npicture = /home/me/a b.jpg\noutput = a.nc\n\n[fields]\nhorz-cuts = 300\n"
      "cutter-dia = .125\nleft-x = \\x20-1\\t\n\n[boxes]\ncut-left = yes\ncutter-comp = yes\ninvert-red = no\n",
      "# saved\r\n[tessary-job]\r\nversion = 2\r\n[fields]\r\nz-bottom = -0.25\r\n[cutter]\r\n"
      "tool = bull:0.125:0.02\r\nprecise-heights = yes\r\narea-sampling = no\r\n",
      "[tessary-job]\nversion = 3\n[cutter]\ntool = vbit:0.5:60:0.02\n[roughing]\nzigzag = yes\nrough = yes\n"
      "rough-tool = flat:0.25\nstep-down = 0.05\nstepover = 0.4\nstock-allowance = 0.01\n",
      "[tessary-job]\nversion = 3\n[cutter]\ntool = taper:0.015:10:0.125\n[roughing]\nstepover = 0.333333333\n",
      // Refused: another file, a version to come, a section before its version.
      "[fields]\nhorz-cuts = 3\n",
      "[tessary-job]\nversion = 9\n",
      "[tessary-job]\nversion = 1\n[cutter]\ntool = ball\n",
  };
  int n = 0;
  for (const char* file : files) Put("job_file", "job-" + std::to_string(n++), file);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt finds its image format plugins through the application object, so it has to exist before
  // Pictures encodes anything.
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  // Has to come before the builders, which reach the folder through Put.
  g_root = argv[1];
  Pictures();
  Numbers();
  Coordinates();
  CommandLines();
  Postings();
  Toolpaths();
  JobFiles();
  return 0;
}
