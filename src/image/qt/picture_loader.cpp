#include "image/qt/picture_loader.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImageReader>
#include <QSize>
#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <utility>

#include "platform/picture_surface.h"

namespace tessary {
namespace {

constexpr std::int64_t kBytesPerPixel = 4 + 3;  // decoded picture + colour matrix

std::int64_t LimitFromFile(const char* path) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return std::numeric_limits<std::int64_t>::max();  // "max", missing or unreadable: no limit
  try {
    return std::stoll(text);
  } catch (...) {
    return std::numeric_limits<std::int64_t>::max();
  }
}

std::int64_t LimitFromRlimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(std::numeric_limits<std::int64_t>::max()))
    return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(limit.rlim_cur);
}

// The memory this process may use: the machine's physical memory, or less
// when a control group or a resource limit says so.
std::int64_t UsableMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  std::int64_t usable = std::numeric_limits<std::int64_t>::max();
  if (pages > 0 && page_size > 0) usable = static_cast<std::int64_t>(pages) * page_size;
  usable = std::min(usable, LimitFromFile("/sys/fs/cgroup/memory.max"));
  usable = std::min(usable, LimitFromFile("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
  usable = std::min(usable, LimitFromRlimit(RLIMIT_AS));
  usable = std::min(usable, LimitFromRlimit(RLIMIT_DATA));
  return usable;
}

std::int64_t PictureBudgetBytes() { return UsableMemoryBytes() / 2; }

// The file's bytes as a device that notes when a decoder asks for more
// than is there. The JPEG and BMP readers accept a file that is cut short
// and fill the missing rows with grey or black; this is how such a file
// is caught.
class PictureBytes final : public QIODevice {
 public:
  explicit PictureBytes(QByteArray bytes) : bytes_(std::move(bytes)) {}

  bool isSequential() const override { return false; }
  qint64 size() const override { return bytes_.size(); }

  // Counting starts here, so that the format probes before decoding,
  // which may well ask for more than a tiny file has, do not count.
  void StartWatching() { watching_ = true; }
  bool CameShort() const { return came_short_; }        // a read got less than it asked for
  bool FoundNothing() const { return found_nothing_; }  // a read found no bytes left

 protected:
  qint64 readData(char* data, qint64 max) override {
    const qint64 at = pos();
    const qint64 n = std::max<qint64>(0, std::min<qint64>(max, bytes_.size() - at));
    if (n > 0) std::memcpy(data, bytes_.constData() + at, static_cast<std::size_t>(n));
    if (watching_ && n < max) {
      came_short_ = true;
      if (n == 0) found_nothing_ = true;
    }
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  bool watching_ = false;
  bool came_short_ = false;
  bool found_nothing_ = false;
};

constexpr std::size_t kHugePage = std::size_t{2} << 20;

void FreeHugeBuffer(void* data) { ::operator delete (data, std::align_val_t{kHugePage}); }

// An image of the given size and format over memory that the kernel is
// asked to back with 2 MiB pages: a photograph's tens of megabytes are
// then touched in a few dozen page faults rather than many thousands,
// which is a good part of the time a plain decode takes. Null when the
// image is small or the memory is not to be had; the decoder then
// allocates as usual.
QImage HugePageImage(QSize size, QImage::Format format) {
  const QImage probe(1, 1, format);  // for the depth of the format
  if (probe.isNull()) return QImage();
  const qsizetype bytes_per_line = (static_cast<qsizetype>(size.width()) * probe.depth() + 31) / 32 * 4;
  const auto bytes = static_cast<std::size_t>(bytes_per_line) * static_cast<std::size_t>(size.height());
  if (bytes < 4 * kHugePage) return QImage();
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* data = ::operator new (rounded, std::align_val_t{kHugePage}, std::nothrow);
  if (data == nullptr) return QImage();
  madvise(data, rounded, MADV_HUGEPAGE);  // advice only: without it the pages are small
  return QImage(static_cast<uchar*>(data), size.width(), size.height(), bytes_per_line, format,
                FreeHugeBuffer, data);
}

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
  throw PictureError("cannot load picture \"" + path + "\": " + why);
}

std::string TooLarge(std::int64_t pixels) {
  return "too large (" + std::to_string(pixels) + " pixels; this machine takes at most " +
         std::to_string(MaxPicturePixels()) + ")";
}

}  // namespace

std::int64_t MaxPicturePixels() { return PictureBudgetBytes() / kBytesPerPixel; }

QImage DecodePicture(const std::string& path) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  const QFileInfo info(name);
  if (!info.exists()) Fail(path, "no such file");
  if (!info.isFile()) Fail(path, "not a file");
  // The file is read whole before decoding; one larger than the whole
  // budget is refused unread.
  const std::int64_t budget = PictureBudgetBytes();
  if (info.size() > budget) Fail(path, "file too large");

  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) Fail(path, file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  if (bytes.size() != info.size() || file.error() != QFileDevice::NoError)
    Fail(path, "read error: " + file.errorString().toStdString());
  file.close();
  if (bytes.isEmpty()) Fail(path, "empty file");

  PictureBytes device(std::move(bytes));
  device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);  // the pixels as stored, whatever the file's orientation tag says
  if (!reader.canRead()) Fail(path, "not a picture, or a format no image plugin reads");
  const QByteArray format = reader.format();

  // Refuse from the header alone whatever would not fit, before any
  // decoder allocates for it.
  const QSize size = reader.size();
  if (size.isValid()) {
    if (size.isEmpty()) Fail(path, "the picture has no pixels");
    const std::int64_t pixels = static_cast<std::int64_t>(size.width()) * size.height();
    if (pixels > MaxPicturePixels()) Fail(path, TooLarge(pixels));
  }
  // The decoders' own allocation cap (128 MB by default, about 33
  // megapixels) is raised to the same budget; it still guards the
  // decoders that cannot tell their size from the header.
  const std::int64_t budget_mb = std::max<std::int64_t>(1, budget / (1024 * 1024));
  QImageReader::setAllocationLimit(static_cast<int>(std::min<std::int64_t>(budget_mb, INT_MAX)));

  // A reader handed an image already of the size and format it needs
  // decodes into it. The JPEG decoder writes every pixel, so for JPEG that
  // image may be fresh, unwritten memory.
  QImage image;
  if (format == "jpeg" && size.isValid()) image = HugePageImage(size, reader.imageFormat());
  device.StartWatching();
  if (!reader.read(&image) || image.isNull()) Fail(path, reader.errorString().toStdString());
  if ((format == "jpeg" && device.FoundNothing()) || (format == "bmp" && device.CameShort()))
    Fail(path, "the file is cut short");
  const std::int64_t pixels = static_cast<std::int64_t>(image.width()) * image.height();
  if (pixels > MaxPicturePixels()) Fail(path, TooLarge(pixels));

  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      return image;
    default:
      // Palette, grey, 16-bit, premultiplied and the rest: straight 8-bit
      // RGB, keeping an alpha channel apart rather than multiplying it in.
      image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      if (image.isNull()) Fail(path, "out of memory converting the picture");
      return image;
  }
}

}  // namespace tessary
