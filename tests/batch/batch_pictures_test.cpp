// Pictures the batch front end cannot load say why, where it matters.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "support/run_batch.h"
#include "support/scratch_dir.h"

namespace tessary::testing {
namespace {

std::string LittleEndian(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<char>((value >> (8 * k)) & 0xff);
  return bytes;
}

// The 54-byte header of a 24-bit BMP of the given size and a few bytes of
// pixels: enough to be told apart, too little to be a picture.
std::string BmpHeader(std::uint32_t width, std::uint32_t height) {
  return "BM" + LittleEndian(54 + 16) + LittleEndian(0) + LittleEndian(54) + LittleEndian(40) +
         LittleEndian(width) + LittleEndian(height) + std::string("\x01\x00\x18\x00", 4) +
         std::string(24, '\0') + std::string(16, '\x7f');
}

TEST(BatchPictures, ABmpBeyondTheReadersLimitSaysSo) {
  ScratchDir dir;
  struct Case {
    std::uint32_t width, height;
    const char* message;
  };
  const Case cases[] = {
      {20000, 100, "The picture is larger than 16384 x 16384 pixels, which this reader cannot load.\n"},
      {100, 20000, "The picture is larger than 16384 x 16384 pixels, which this reader cannot load.\n"},
      {100000, 100000, "The picture is larger than 16384 x 16384 pixels, which this reader cannot load.\n"},
      {100, 100, "ERROR! Problem Loading image!\nCannot load picture \"BIG\": the file is cut short.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::ofstream(dir / "big.bmp", std::ios::binary) << BmpHeader(c.width, c.height);
    const BatchResult r = RunBatch({"--image", dir / "big.bmp", "--out", dir / "job.nc"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    std::string message = c.message;
    if (const std::size_t at = message.find("BIG"); at != std::string::npos)
      message.replace(at, 3, dir / "big.bmp");
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"big.bmp"}));
  }
}

}  // namespace
}  // namespace tessary::testing
