#pragma once

#include <optional>
#include <string>

namespace tessary {

// What the desktop program's command line asks for.
struct DesktopCommandLine {
  // The picture to choose and load at start-up, or the job file to open,
  // as bytes: a full path, the current folder put in front of a relative
  // name. A name that is not UTF-8 keeps its bytes.
  std::optional<std::string> file;
  // When set, the program prints out_text and err_text and ends with this
  // code instead of opening its window.
  std::optional<int> exit_code;
  std::string out_text, err_text;
};

// --help and --version, before there is a display.
DesktopCommandLine ReadEarlyOptions(int argc, const char* const* argv);
// The arguments Qt has left once it took its own options out.
DesktopCommandLine ReadCommandLine(int argc, const char* const* argv, const std::string& current_folder);

}  // namespace tessary
