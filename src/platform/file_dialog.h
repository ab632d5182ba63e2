#pragma once

#include <string>

namespace tessary {

// The main window's one file dialog, shared by both browse buttons. Its file
// name is kept between uses, so the name chosen by one button is where the
// other button's dialog starts.
class FileDialog {
 public:
  virtual ~FileDialog() = default;

  // filter: description and pattern pairs, all joined by "|", as in
  // "NC files (*.nc)|*.nc|All Files (*.*)|*.*".
  virtual void SetFilter(const std::string& filter) = 0;
  // Modal. True when the user chose a file; a cancel leaves FileName as it was.
  virtual bool ShowOpen() = 0;
  virtual bool ShowSave() = 0;
  // The full path last chosen; empty until something is.
  virtual std::string FileName() const = 0;
  // Makes path the name kept, as though it had been chosen.
  virtual void SetFileName(const std::string& path) = 0;
};

}  // namespace tessary
