#pragma once

#include <string>

namespace tessary {

// The main window's job controls as the operations see them. The desktop
// window implements this over its widgets, the batch front end over its
// options, tests over plain values (FieldValues).
class JobFields {
 public:
  virtual ~JobFields() = default;

  // txt_bound(index), index 0 ... 12: the text exactly as typed.
  virtual std::string BoundText(int index) const = 0;
  virtual void SetBoundText(int index, const std::string& text) = 0;

  virtual bool ColorChecked(int index) const = 0;   // chk_color(0 ... 5)
  virtual bool FilterChecked(int index) const = 0;  // chk_filter(0 ... 3)
  virtual bool DirChecked(int index) const = 0;     // chk_dir(0 ... 3)
  virtual bool CutterCompChecked() const = 0;       // chk_cuttercomp

  virtual std::string PicName() const = 0;  // caption of lbl_picname
  virtual std::string OutFile() const = 0;  // caption of lbl_outfile

  // The picture size labels lbl_width(0) and lbl_width(1).
  virtual void SetSizeLabels(const std::string& width, const std::string& height) = 0;
};

}  // namespace tessary
