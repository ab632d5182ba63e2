#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/pixel_rgb.h"

namespace tessary {

// Raised by a surface when a picture cannot be loaded or read.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picture whose size is beyond what its format's reader can decode at
// all, whatever the memory; what() is the message to show.
class PictureTooLarge : public PictureError {
 public:
  using PictureError::PictureError;
};

// The picture box pictures are decoded onto, shown on and sampled from.
// Positions are pixels, x to the right and y downwards from the top left.
class PictureSurface {
 public:
  virtual ~PictureSurface() = default;

  virtual void Clear() = 0;
  // Decodes the file and makes it the surface's picture; the surface takes
  // the picture's size. Throws PictureError on any failure.
  virtual void SetPicture(const std::string& path) = 0;
  virtual int InnerWidth() const = 0;
  virtual int InnerHeight() const = 0;
  virtual void Repaint() = 0;
  // Fits the window that holds the surface around it.
  virtual void FitWindow() = 0;
  // Copies every pixel's colour into matrix: width x height pixels column
  // by column, pixel (x, y) at x * height + y. Throws PictureError when
  // the size is not the picture's, or on any other failure.
  virtual void ReadColors(PixelRGB* matrix, int width, int height) const = 0;
  // Whether SetPicture keeps, beside the picture it shows, the 16-bit
  // colours of a file with more than 8 bits a channel. Off until asked.
  virtual void KeepDeepColors(bool keep) { (void)keep; }
  // Copies those 16-bit colours as ReadColors copies the 8-bit ones; false,
  // with matrix untouched, when the picture has none.
  virtual bool ReadDeepColors(PixelRGB16* matrix, int width, int height) const {
    (void)matrix, (void)width, (void)height;
    return false;
  }
  // How SetPicture takes pixels that are not fully opaque; as stored
  // until asked.
  virtual void SetTransparency(Transparency transparency) { (void)transparency; }
  // Whether the picture SetPicture made has pixels that are not fully
  // opaque (however they were then taken).
  virtual bool HasTransparentPixels() const { return false; }
  // Whether the picture SetPicture made has more than 8 bits a channel,
  // whether or not KeepDeepColors kept them.
  virtual bool HasDeepColors() const { return false; }
  // Colour value of one pixel (red in bits 0-7, green 8-15, blue 16-23);
  // -1 for a point off the picture.
  virtual std::int32_t ColorAt(float x, float y) const = 0;
};

}  // namespace tessary
