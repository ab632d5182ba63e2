#pragma once

// Picture files written byte by byte, for the layouts Qt's writers do not
// make: BMPs of every depth, bottom-up and top-down, run-length coded, with
// bit fields; baseline JPEGs with one, three or four (CMYK) components; and
// broken headers. Each picture is a few blocks of flat colour so that what
// a decoder must give back is known exactly.

#include <cstdint>
#include <string>
#include <vector>

namespace tessary::testing {

inline std::string Le16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string Le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
inline std::string Be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
inline std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A picture of palette indices; row 0 is the top row.
struct IndexedPicture {
  int width = 0, height = 0;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> index;  // row by row
  std::uint8_t At(int x, int y) const { return index[static_cast<std::size_t>(y) * width + x]; }
  Rgb Colour(int x, int y) const { return palette[At(x, y)]; }
};

// width x height, with colour (x + 2 y) mod colours: every row differs from
// the next, every column from its neighbour.
inline IndexedPicture Stripes(int width, int height, const std::vector<Rgb>& palette) {
  IndexedPicture p{width, height, palette, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.index.push_back(static_cast<std::uint8_t>((x + 2 * y) % palette.size()));
  return p;
}

enum class BmpLayout {
  k1Bit,
  k4Bit,
  k8Bit,
  k4BitRle,
  k8BitRle,
  k16Bit555,        // plain 16-bit: five bits a channel
  k16Bit565,        // bit fields
  k24Bit,
  k32Bit,           // plain 32-bit, the fourth byte unused
  k32BitBitfields,  // bit fields
};

inline int BmpBits(BmpLayout layout) {
  switch (layout) {
    case BmpLayout::k1Bit: return 1;
    case BmpLayout::k4Bit:
    case BmpLayout::k4BitRle: return 4;
    case BmpLayout::k8Bit:
    case BmpLayout::k8BitRle: return 8;
    case BmpLayout::k16Bit555:
    case BmpLayout::k16Bit565: return 16;
    case BmpLayout::k24Bit: return 24;
    default: return 32;
  }
}

// The colour a 16-bit BMP can hold nearest to c, as that file stores it.
inline std::uint16_t Pack16(Rgb c, bool r565) {
  if (r565) return static_cast<std::uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
  return static_cast<std::uint16_t>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
}

// The BMP file of p. top_down stores the rows from the top with a negative
// height; a run-length file is always bottom-up (the format says so).
inline std::string Bmp(const IndexedPicture& p, BmpLayout layout, bool top_down = false) {
  const int bits = BmpBits(layout);
  const bool rle = layout == BmpLayout::k4BitRle || layout == BmpLayout::k8BitRle;
  const bool fields = layout == BmpLayout::k16Bit565 || layout == BmpLayout::k32BitBitfields;
  const bool paletted = bits <= 8;
  if (rle) top_down = false;

  std::string pixels;
  for (int row = 0; row < p.height; ++row) {
    const int y = top_down ? row : p.height - 1 - row;
    std::string line;
    if (rle) {
      // Runs of two pixels at most, so both the run and the absolute forms
      // turn up: a run for each pair, an absolute stretch for odd columns.
      int x = 0;
      while (x < p.width) {
        if (x + 1 < p.width && p.At(x, y) == p.At(x + 1, y)) {
          line += static_cast<char>(2);
          line += static_cast<char>(bits == 8 ? p.At(x, y) : (p.At(x, y) << 4) | p.At(x, y));
          x += 2;
          continue;
        }
        int n = 1;  // an absolute stretch of at least three pixels, or single runs
        while (x + n < p.width && n < 255 && !(x + n + 1 < p.width && p.At(x + n, y) == p.At(x + n + 1, y))) ++n;
        if (n >= 3) {
          std::string run;
          for (int k = 0; k < n; k += bits == 8 ? 1 : 2) {
            if (bits == 8) run += static_cast<char>(p.At(x + k, y));
            else run += static_cast<char>((p.At(x + k, y) << 4) | (k + 1 < n ? p.At(x + k + 1, y) : 0));
          }
          if (run.size() % 2) run += '\0';
          line += '\0';
          line += static_cast<char>(n);
          line += run;
        } else {
          for (int k = 0; k < n; ++k) {
            line += static_cast<char>(1);
            line += static_cast<char>(bits == 8 ? p.At(x + k, y) : p.At(x + k, y) << 4);
          }
        }
        x += n;
      }
      line += std::string("\0\0", 2);  // end of line
    } else {
      std::uint32_t acc = 0;
      int filled = 0;
      for (int x = 0; x < p.width; ++x) {
        const Rgb c = p.Colour(x, y);
        if (paletted) {
          acc = (acc << bits) | p.At(x, y);
          filled += bits;
          if (filled == 8) {
            line += static_cast<char>(acc);
            acc = 0;
            filled = 0;
          }
        } else if (bits == 16) {
          line += Le16(Pack16(c, layout == BmpLayout::k16Bit565));
        } else {
          line += static_cast<char>(c.b);
          line += static_cast<char>(c.g);
          line += static_cast<char>(c.r);
          if (bits == 32) line += static_cast<char>(0xff);
        }
      }
      if (filled) line += static_cast<char>(acc << (8 - filled));
      while (line.size() % 4) line += '\0';
    }
    pixels += line;
  }
  if (rle) pixels += std::string("\0\1", 2);  // end of picture

  std::string palette;
  if (paletted) {
    for (const Rgb& c : p.palette) palette += std::string{static_cast<char>(c.b), static_cast<char>(c.g),
                                                          static_cast<char>(c.r), '\0'};
  }
  std::string masks;
  if (layout == BmpLayout::k16Bit565) masks = Le32(0xf800) + Le32(0x07e0) + Le32(0x001f);
  if (layout == BmpLayout::k32BitBitfields) masks = Le32(0x00ff0000) + Le32(0x0000ff00) + Le32(0x000000ff);
  const std::uint32_t compression = rle ? (bits == 8 ? 1 : 2) : fields ? 3 : 0;
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(masks.size() + palette.size());
  const std::int32_t height = top_down ? -p.height : p.height;
  std::string info = Le32(40) + Le32(static_cast<std::uint32_t>(p.width)) + Le32(static_cast<std::uint32_t>(height)) +
                     Le16(1) + Le16(static_cast<std::uint32_t>(bits)) + Le32(compression) +
                     Le32(static_cast<std::uint32_t>(pixels.size())) + Le32(2835) + Le32(2835) +
                     Le32(paletted ? static_cast<std::uint32_t>(p.palette.size()) : 0) + Le32(0);
  return "BM" + Le32(offset + static_cast<std::uint32_t>(pixels.size())) + Le32(0) + Le32(offset) + info + masks +
         palette + pixels;
}

// A 24-bit BMP header claiming width x height (either may be negative),
// followed by a few bytes of pixels.
inline std::string BmpHeader(std::int32_t width, std::int32_t height) {
  return "BM" + Le32(54 + 64) + Le32(0) + Le32(54) + Le32(40) + Le32(static_cast<std::uint32_t>(width)) +
         Le32(static_cast<std::uint32_t>(height)) + Le16(1) + Le16(24) + Le32(0) + Le32(64) + Le32(2835) +
         Le32(2835) + Le32(0) + Le32(0) + std::string(64, '\x40');
}

inline std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string PngChunk(const std::string& type_and_data) {
  return Be32(static_cast<std::uint32_t>(type_and_data.size() - 4)) + type_and_data + Be32(Crc32(type_and_data));
}

// A PNG whose header claims width x height 8-bit RGB, with no pixel data.
inline std::string PngHeader(std::uint32_t width, std::uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         PngChunk("IHDR" + Be32(width) + Be32(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
         PngChunk("IDAT") + PngChunk("IEND");
}

// A baseline JPEG of 8 x 8 blocks of flat colour, stored exactly: every
// block holds only its DC coefficient, quantised by 8, so a decoder gives
// back each sample as written. components: one sample per channel of each
// block, in the order of the file's components (grey; Y, Cb, Cr; or C, M,
// Y, K stored inverted, as files with an Adobe marker keep them).
struct JpegBlocks {
  int blocks_x = 0, blocks_y = 0, components = 1;
  std::vector<std::uint8_t> samples;  // block by block, row by row, components innermost
};

class BitWriter {
 public:
  void Put(std::uint32_t code, int length) {
    for (int k = length - 1; k >= 0; --k) {
      acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((code >> k) & 1));
      if (++filled_ == 8) Flush();
    }
  }
  std::string Finish() {
    while (filled_ != 0) Put(1, 1);  // pad with ones
    return bytes_;
  }

 private:
  void Flush() {
    bytes_ += static_cast<char>(acc_);
    if (acc_ == 0xff) bytes_ += '\0';  // stuffed
    acc_ = 0;
    filled_ = 0;
  }
  std::string bytes_;
  std::uint8_t acc_ = 0;
  int filled_ = 0;
};

inline std::string Jpeg(const JpegBlocks& p, bool adobe_cmyk) {
  // The DC table: twelve categories, all with four-bit codes 0000 ... 1011.
  // The AC table: end of block alone, code 0.
  auto segment = [](std::uint8_t marker, const std::string& body) {
    return std::string{'\xff', static_cast<char>(marker)} + Be16(static_cast<std::uint32_t>(body.size() + 2)) + body;
  };
  std::string out("\xff\xd8", 2);
  if (adobe_cmyk) out += segment(0xee, std::string("Adobe", 5) + Be16(100) + Be16(0) + Be16(0) + std::string(1, '\0'));
  std::string quant(1, '\0');
  quant += static_cast<char>(8);
  quant += std::string(63, '\1');
  out += segment(0xdb, quant);
  std::string frame = std::string(1, '\x08') + Be16(static_cast<std::uint32_t>(p.blocks_y * 8)) +
                      Be16(static_cast<std::uint32_t>(p.blocks_x * 8)) + static_cast<char>(p.components);
  for (int c = 0; c < p.components; ++c) frame += std::string{static_cast<char>(c + 1), '\x11', '\0'};
  out += segment(0xc0, frame);
  std::string dc_table(1, '\x00');
  dc_table += std::string(3, '\0') + std::string(1, '\x0c') + std::string(12, '\0');
  for (int s = 0; s < 12; ++s) dc_table += static_cast<char>(s);
  out += segment(0xc4, dc_table);
  std::string ac_table(1, '\x10');
  ac_table += std::string(1, '\x01') + std::string(15, '\0') + std::string(1, '\0');
  out += segment(0xc4, ac_table);
  std::string scan(1, static_cast<char>(p.components));
  for (int c = 0; c < p.components; ++c) scan += std::string{static_cast<char>(c + 1), '\0'};
  scan += std::string("\x00\x3f\x00", 3);
  out += segment(0xda, scan);

  BitWriter bits;
  std::vector<int> predictor(static_cast<std::size_t>(p.components), 0);
  for (int b = 0; b < p.blocks_x * p.blocks_y; ++b)
    for (int c = 0; c < p.components; ++c) {
      const int dc = p.samples[static_cast<std::size_t>(b) * p.components + c] - 128;  // 8 x sample / 8
      const int diff = dc - predictor[c];
      predictor[c] = dc;
      int category = 0;
      for (int m = diff < 0 ? -diff : diff; m != 0; m >>= 1) ++category;
      bits.Put(static_cast<std::uint32_t>(category), 4);
      if (category) bits.Put(static_cast<std::uint32_t>(diff >= 0 ? diff : diff + (1 << category) - 1), category);
      bits.Put(0, 1);  // end of block
    }
  out += bits.Finish();
  out += std::string("\xff\xd9", 2);
  return out;
}

}  // namespace tessary::testing
