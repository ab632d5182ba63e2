#include "image/qt/picture_loader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>
#include <QSize>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <utility>

#include "model/message_catalogue.h"
#include "platform/picture_surface.h"

namespace tessary {
namespace {

constexpr std::int64_t kBytesPerPixel = 4 + 3;  // decoded picture + colour matrix

constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// A file's first word as a byte count; kNoLimit for "max", a missing file
// or anything that is not a plain number.
std::int64_t LimitFromText(const std::optional<std::string>& text) {
  if (!text) return kNoLimit;
  std::istringstream in(*text);
  std::string word;
  if (!(in >> word) || word.find_first_not_of("0123456789") != std::string::npos) return kNoLimit;
  try {
    return std::stoll(word);
  } catch (...) {
    return kNoLimit;
  }
}

// MemAvailable of /proc/meminfo, in bytes.
std::int64_t AvailableFromMeminfo(const std::optional<std::string>& text) {
  if (!text) return kNoLimit;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    long long kb = 0;
    std::string unit;
    if (!(fields >> kb) || kb < 0) return kNoLimit;
    fields >> unit;
    if (kb > kNoLimit / 1024) return kNoLimit;
    return unit == "kB" ? kb * 1024 : kb;
  }
  return kNoLimit;
}

// The limit in file of the group at path and each group above it.
std::int64_t GroupLimit(const TextFileReader& read, const std::string& root, std::string path,
                        const char* file) {
  if (path.find("..") != std::string::npos) path = "/";
  std::int64_t limit = kNoLimit;
  while (true) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    limit = std::min(limit, LimitFromText(read(root + (path == "/" ? "" : path) + "/" + file)));
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
  }
  return limit;
}

std::int64_t LimitFromRlimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > static_cast<rlim_t>(std::numeric_limits<std::int64_t>::max()))
    return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(limit.rlim_cur);
}

std::optional<std::string> ReadTextFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The memory this process may use now, with its resource limits.
std::int64_t ProcessMemoryBytes() {
  std::int64_t usable = UsableMemoryBytes(ReadTextFile);
  usable = std::min(usable, LimitFromRlimit(RLIMIT_AS));
  usable = std::min(usable, LimitFromRlimit(RLIMIT_DATA));
  return usable;
}

std::int64_t PictureBudgetBytes() { return ProcessMemoryBytes() / 2; }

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
  const QByteArray& Bytes() const { return bytes_; }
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

// Decoders tell of damage they step over (a JPEG whose data ends early,
// a corrupt segment) only as warnings through Qt's message handler. While
// a DecodeWatch lives, warnings from its own thread that name damage mark
// it; every other message goes on to the handler that was there before,
// which is put back when the last watch ends.
class DecodeWatch {
 public:
  DecodeWatch() {
    std::lock_guard<std::mutex> lock(Mutex());
    if (Watches()++ == 0) Previous() = qInstallMessageHandler(&DecodeWatch::Handle);
    current_ = this;
  }
  ~DecodeWatch() {
    current_ = nullptr;
    std::lock_guard<std::mutex> lock(Mutex());
    if (--Watches() == 0) qInstallMessageHandler(Previous());
  }
  DecodeWatch(const DecodeWatch&) = delete;
  DecodeWatch& operator=(const DecodeWatch&) = delete;

  bool SawDamage() const { return !damage_.empty(); }
  const std::string& Damage() const { return damage_; }

 private:
  static bool NamesDamage(const QString& message) {
    static const char* const kWords[] = {"corrupt", "premature end", "truncated", "crc error", "damaged"};
    for (const char* word : kWords)
      if (message.contains(QLatin1String(word), Qt::CaseInsensitive)) return true;
    return false;
  }
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    DecodeWatch* watch = current_;
    if (watch != nullptr && type == QtWarningMsg && NamesDamage(message)) {
      if (watch->damage_.empty()) watch->damage_ = message.toStdString();
      return;
    }
    QtMessageHandler previous;
    {
      std::lock_guard<std::mutex> lock(Mutex());
      previous = Previous();
    }
    if (previous != nullptr) {
      previous(type, context, message);
    } else {
      std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    }
  }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static int& Watches() {
    static int watches = 0;
    return watches;
  }
  static QtMessageHandler& Previous() {
    static QtMessageHandler previous = nullptr;
    return previous;
  }

  static thread_local DecodeWatch* current_;
  std::string damage_;
};

thread_local DecodeWatch* DecodeWatch::current_ = nullptr;

constexpr int kBmpMaxSide = 16384;  // Qt's BMP reader decodes nothing wider or taller

// The width and height a BMP's header claims; nullopt when the header is
// too short to say.
std::optional<std::pair<std::int64_t, std::int64_t>> BmpClaimedSize(const QByteArray& bytes) {
  auto byte = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  auto u16 = [&](int i) { return byte(i) | byte(i + 1) << 8; };
  auto u32 = [&](int i) { return u16(i) | u16(i + 2) << 16; };
  if (bytes.size() < 18 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  const std::uint32_t header = u32(14);
  if (header == 12) {
    if (bytes.size() < 22) return std::nullopt;
    return std::make_pair<std::int64_t, std::int64_t>(u16(18), u16(20));
  }
  if (bytes.size() < 26) return std::nullopt;
  const auto width = static_cast<std::int32_t>(u32(18));
  const auto height = static_cast<std::int32_t>(u32(22));  // negative for a top-down picture
  return std::make_pair<std::int64_t, std::int64_t>(std::abs(static_cast<std::int64_t>(width)),
                                                    std::abs(static_cast<std::int64_t>(height)));
}

// Whether a Huffman-coded JPEG's frame header is the first one in bytes.
// Its entropy data codes at least one bit for every 8 x 8 block of its
// fullest component; with sampling factors of at most 4, that is at least
// one byte for every 8192 pixels. Arithmetic-coded frames can code less.
bool HuffmanCodedJpeg(const QByteArray& bytes) {
  qsizetype at = 2;
  while (at + 4 <= bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return false;
    const auto marker = static_cast<unsigned char>(bytes[at + 1]);
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return marker < 0xC8;
    if (marker == 0xDA || marker == 0xD9) return false;
    const int length = static_cast<unsigned char>(bytes[at + 2]) << 8 | static_cast<unsigned char>(bytes[at + 3]);
    at += 2 + length;
  }
  return false;
}

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
  throw PictureError("cannot load picture " + QuotedPath(path) + ": " + why);
}

std::string TooLarge(std::int64_t pixels) {
  return "too large (" + std::to_string(pixels) + " pixels; this machine takes at most " +
         std::to_string(MaxPicturePixels()) + ")";
}

}  // namespace

std::int64_t UsableMemoryBytes(const TextFileReader& read) {
  std::int64_t usable = AvailableFromMeminfo(read("/proc/meminfo"));
  const std::optional<std::string> groups = read("/proc/self/cgroup");
  if (groups) {
    std::istringstream in(*groups);
    std::string line;
    while (std::getline(in, line)) {
      // "hierarchy-id:controllers:path"; v2 is "0::path".
      const std::size_t first = line.find(':');
      const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
      if (second == std::string::npos) continue;
      const std::string id = line.substr(0, first);
      const std::string controllers = line.substr(first + 1, second - first - 1);
      const std::string path = line.substr(second + 1);
      if (path.empty() || path[0] != '/') continue;
      if (id == "0" && controllers.empty()) {
        usable = std::min(usable, GroupLimit(read, "/sys/fs/cgroup", path, "memory.max"));
        usable = std::min(usable, GroupLimit(read, "/sys/fs/cgroup/unified", path, "memory.max"));
        continue;
      }
      std::istringstream names(controllers);
      std::string name;
      while (std::getline(names, name, ','))
        if (name == "memory") {
          usable = std::min(usable, GroupLimit(read, "/sys/fs/cgroup/memory", path, "memory.limit_in_bytes"));
          // In a container the group's own folder may not be mounted: the
          // mount's top is then the group.
          usable = std::min(usable, LimitFromText(read("/sys/fs/cgroup/memory/memory.limit_in_bytes")));
        }
    }
  }
  return usable;
}

std::int64_t MaxPicturePixels() { return PictureBudgetBytes() / kBytesPerPixel; }

namespace {

// Whether bytes begin as a HEIF file does (HEIC, AVIF): a box "ftyp"
// naming one of their brands.
bool HeifBrand(const QByteArray& bytes) {
  if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp") return false;
  const QByteArray brand = bytes.mid(8, 4);
  for (const char* known : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"})
    if (brand == known) return true;
  return false;
}

}  // namespace

QImage DecodePicture(const std::string& path, QImage* deep, bool* deep_colors) {
  if (deep != nullptr) *deep = QImage();
  if (deep_colors != nullptr) *deep_colors = false;
  // Opened by its bytes: a QString cannot hold a name that is not UTF-8.
  // Not blocking, so that a pipe is refused rather than waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)) Fail(path, "no such file");
  if (fd < 0) Fail(path, std::strerror(errno));
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    Fail(path, file.errorString().toStdString());
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) Fail(path, "not a file");
  // The file is read whole before decoding; one larger than the whole
  // budget is refused unread.
  const std::int64_t budget = PictureBudgetBytes();
  if (info.st_size > budget) Fail(path, "file too large");

  QByteArray bytes = file.readAll();
  if (bytes.size() != info.st_size || file.error() != QFileDevice::NoError)
    Fail(path, "read error: " + file.errorString().toStdString());
  file.close();
  if (bytes.isEmpty()) Fail(path, "empty file");

  PictureBytes device(std::move(bytes));
  device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  // A photograph taken with the camera on its side is stored on its side,
  // with a tag saying how to turn it upright: it is turned as every viewer
  // turns it, so the relief stands as the photograph does.
  reader.setAutoTransform(true);
  if (!reader.canRead())
    Fail(path, HeifBrand(device.Bytes()) ? std::string(kHeifNotRead)
                                         : std::string("not a picture, or a format no image plugin reads"));
  const QByteArray format = reader.format();
  if (format == "bmp") {
    const auto claimed = BmpClaimedSize(device.Bytes());
    if (claimed && (claimed->first > kBmpMaxSide || claimed->second > kBmpMaxSide))
      throw PictureTooLarge(std::string(kBmpTooLargeMessage.text));
  }

  // Refuse from the header alone whatever would not fit, before any
  // decoder allocates for it.
  const QSize size = reader.size();
  if (size.isValid()) {
    if (size.isEmpty()) Fail(path, "the picture has no pixels");
    const std::int64_t pixels = static_cast<std::int64_t>(size.width()) * size.height();
    if (pixels > MaxPicturePixels()) Fail(path, TooLarge(pixels));
    if (format == "jpeg" && HuffmanCodedJpeg(device.Bytes()) && device.size() < pixels / 8192)
      Fail(path, "the header claims more pixels than the file holds");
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
  {
    DecodeWatch watch;
    if (!reader.read(&image) || image.isNull()) Fail(path, reader.errorString().toStdString());
    if (watch.SawDamage()) Fail(path, "the picture is damaged: " + watch.Damage());
  }
  if ((format == "jpeg" && device.FoundNothing()) || (format == "bmp" && device.CameShort()))
    Fail(path, "the file is cut short");
  const std::int64_t pixels = static_cast<std::int64_t>(image.width()) * image.height();
  if (pixels > MaxPicturePixels()) Fail(path, TooLarge(pixels));

  // 16 bits a channel (or floating point): grey, RGB or RGBA.
  const bool more_than_8_bits = image.depth() > 32 || image.format() == QImage::Format_Grayscale16;
  if (deep_colors != nullptr) *deep_colors = more_than_8_bits;
  if (deep != nullptr && more_than_8_bits) {
    *deep = image.convertToFormat(QImage::Format_RGBA64);
    if (deep->isNull()) Fail(path, "out of memory converting the picture");
  }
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
