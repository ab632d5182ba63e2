#pragma once

#include <array>
#include <string>

#include "model/job_settings.h"
#include "platform/job_fields.h"

namespace tessary {

// The job controls as plain values, starting from the window's defaults.
// The batch front end and the tests use it in place of the window.
class FieldValues final : public JobFields {
 public:
  FieldValues();

  std::string BoundText(int index) const override { return bound[index]; }
  void SetBoundText(int index, const std::string& text) override { bound[index] = text; }
  bool ColorChecked(int index) const override { return color[index]; }
  bool FilterChecked(int index) const override { return filter[index]; }
  bool DirChecked(int index) const override { return dir[index]; }
  bool CutterCompChecked() const override { return cutter_comp; }
  std::string PicName() const override { return pic_name; }
  std::string OutFile() const override { return out_file; }
  void SetSizeLabels(const std::string& width, const std::string& height) override {
    width_label = width;
    height_label = height;
  }

  std::array<std::string, kFieldCount> bound;
  std::array<bool, kColorBoxCount> color{};
  std::array<bool, kFilterBoxCount> filter{};
  std::array<bool, kDirBoxCount> dir{};
  bool cutter_comp = false;
  std::string pic_name, out_file;
  std::string width_label, height_label;
};

}  // namespace tessary
