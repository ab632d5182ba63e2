// Any bytes as a picture file: LoadImage through Qt's decoders onto the
// in-memory surface, then, when it loads, GenerateVertices on the colour
// matrix. A load either fails with its one message and a single black
// element, or gives a matrix of the picture's size holding exactly the
// decoded pixels; generation on a loaded picture always succeeds with
// heights from 0 to 1.

#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fakes.h"
#include "heightmap/generate_vertices.h"
#include "image/qt/image_surface.h"
#include "image/load_image.h"
#include "model/field_values.h"
#include "model/job_settings.h"
#include "model/message_catalogue.h"
#include "model/working_state.h"

namespace {

// Pictures whose header claims more pixels than this are passed over: they
// are legitimate work, just too slow to fuzz with. The refusal of pictures
// too large for memory has its own tests.
constexpr std::int64_t kMaxFuzzPixels = std::int64_t{1} << 22;

std::string g_path;

bool WriteInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(g_path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  g_path = std::string(folder) + "/tessary-fuzz-picture-" + std::to_string(getpid());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader probe(&buffer);
    probe.setDecideFormatFromContent(true);
    const QSize claimed = probe.size();
    if (claimed.isValid() && static_cast<std::int64_t>(claimed.width()) * claimed.height() > kMaxFuzzPixels)
      return 0;
  }
  if (!WriteInput(data, size)) return 0;

  tessary::WorkingState state;
  tessary::FieldValues fields;
  fields.pic_name = g_path;
  tessary::ImageSurface surface;
  tessary::testing::RecordingMessages messages;
  tessary::testing::CountingEvents events;
  tessary::LoadImage(state, fields, surface, messages, events);
  std::remove(g_path.c_str());

  FUZZ_CHECK(messages.shown.size() == 1, std::to_string(messages.shown.size()) + " messages");
  if (messages.shown[0] == "ERROR! Problem Loading image!" ||
      messages.shown[0] == tessary::kBmpTooLargeMessage.text) {
    FUZZ_CHECK(!state.ImageLoaded);
    FUZZ_CHECK(state.ColorMatrix.MaxI() == 0 && state.ColorMatrix.MaxJ() == 0);
    FUZZ_CHECK(state.ColorMatrix(0, 0) == tessary::PixelRGB{});
    return 0;
  }
  FUZZ_CHECK(messages.shown[0] == "Matrix Created Successfully", messages.shown[0]);
  FUZZ_CHECK(state.ImageLoaded);
  const QImage& image = surface.Image();
  FUZZ_CHECK(state.ImageWidth == image.width() && state.ImageHeight == image.height());
  FUZZ_CHECK(state.ImageWidth >= 1 && state.ImageHeight >= 1);
  FUZZ_CHECK(state.ColorMatrix.MaxI() == state.ImageWidth - 1 && state.ColorMatrix.MaxJ() == state.ImageHeight - 1);
  FUZZ_CHECK(fields.width_label == std::to_string(state.ImageWidth));
  FUZZ_CHECK(fields.height_label == std::to_string(state.ImageHeight));
  for (int y = 0; y < state.ImageHeight; ++y)
    for (int x = 0; x < state.ImageWidth; ++x) {
      const QRgb p = image.pixel(x, y);
      const tessary::PixelRGB expected{static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                                       static_cast<std::uint8_t>(qBlue(p))};
      FUZZ_CHECK(state.ColorMatrix(x, y) == expected,
                 "pixel " + std::to_string(x) + ", " + std::to_string(y) + " of the matrix");
    }

  // The default job, and one whose rounded-up count runs past the picture.
  for (const char* cuts : {"50", "9.5"}) {
    fields.bound[tessary::kHorzCuts] = cuts;
    fields.bound[tessary::kVertCuts] = cuts;
    messages.shown.clear();
    FUZZ_CHECK(tessary::GenerateVertices(state, fields, messages), messages.shown.empty() ? "" : messages.shown[0]);
    FUZZ_CHECK(state.Vmap.MaxI() == state.GridNX && state.Vmap.MaxJ() == state.GridNY);
    for (std::size_t k = 0; k < state.Vmap.Size(); ++k) {
      const float z = state.Vmap.Data()[k].z;
      FUZZ_CHECK(z >= 0 && z <= 1, "height " + std::to_string(z));
    }
  }
  return 0;
}
