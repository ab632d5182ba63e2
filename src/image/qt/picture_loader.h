#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/picture_surface.h"

namespace tessary {

// Decodes the picture file at path (the format is told from its content:
// JPEG, BMP, PNG, GIF, TIFF, WebP and whatever else the installed image
// plugins read) into a QImage of Format_RGB32 or Format_ARGB32, never
// premultiplied, so each pixel holds its stored red, green and blue.
// Throws PictureError when the file is missing, is a folder, is not a
// picture, is cut short, or is too large for this machine's memory.
// With deep given, a picture of more than 8 bits a channel is also kept
// there as Format_RGBA64 (straight, not premultiplied); otherwise deep is
// made null. deep_colors, when given, says whether the picture has more
// than 8 bits a channel, kept or not.
QImage DecodePicture(const std::string& path, QImage* deep = nullptr, bool* deep_colors = nullptr);

// The most pixels a picture may have: its decoded image and its colour
// matrix (4 + 3 bytes a pixel) together must fit in half of the memory
// this process may use (UsableMemoryBytes, and RLIMIT_AS / RLIMIT_DATA
// when set).
std::int64_t MaxPicturePixels();

// Reads a whole file's text by path; nullopt when it is missing or unreadable.
using TextFileReader = std::function<std::optional<std::string>(const std::string& path)>;

// The memory this process can use, from the files read through read: the
// smaller of MemAvailable in /proc/meminfo and the memory limits of this
// process's control group and its ancestors (memory.max under
// /sys/fs/cgroup or /sys/fs/cgroup/unified, memory.limit_in_bytes under
// /sys/fs/cgroup/memory), as named in /proc/self/cgroup. "max" and missing
// files set no limit; with nothing known at all, INT64_MAX.
std::int64_t UsableMemoryBytes(const TextFileReader& read);

}  // namespace tessary
