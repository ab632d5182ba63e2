#pragma once

#include <QImage>
#include <cstdint>
#include <string>

namespace tessary {

// Decodes the picture file at path (the format is told from its content:
// JPEG, BMP, PNG, GIF, TIFF, WebP and whatever else the installed image
// plugins read) into a QImage of Format_RGB32 or Format_ARGB32, never
// premultiplied, so each pixel holds its stored red, green and blue.
// Throws PictureError when the file is missing, is a folder, is not a
// picture, is cut short, or is too large for this machine's memory.
QImage DecodePicture(const std::string& path);

// The most pixels a picture may have: its decoded image and its colour
// matrix (4 + 3 bytes a pixel) together must fit in half of the memory
// this process may use.
std::int64_t MaxPicturePixels();

}  // namespace tessary
