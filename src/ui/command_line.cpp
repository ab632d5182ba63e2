/*
 * Turns the program's arguments into a DesktopCommandLine, leaving the printing and exiting to the
 * caller. ReadEarlyOptions looks for help and version alone and passes over the rest.
 * ReadCommandLine takes at most one file name and refuses every option, help included, so the
 * early pass has to come first.
 */
#include "ui/command_line.h"

#include <cstring>

namespace tessary {
namespace {

constexpr const char* kUsage = "Usage: tessary [PICTURE | JOB.tessary]\n";
constexpr const char* kHelp =
    "Turns a picture into a relief toolpath and its line file.\n"
    "PICTURE is chosen and loaded as though picked with the \"...\" button beside Image:\n"
    "and loaded with \"Load image and Matrix\". JOB.tessary, a job file saved by the\n"
    "window, is opened as File > Open Job... opens it.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Show this help.\n"
    "  -v, --version  Show the version.\n"
    "\n"
    "The window also takes Qt's own options, such as -platform NAME and -style NAME.\n"
    "\n"
    "Exit codes:\n"
    "  0  the window was closed\n"
    "  1  there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY\n"
    "     is set, and no -platform): tessary-batch runs a job without one\n"
    "  2  a usage error\n";

bool Is(const char* arg, const char* short_name, const char* long_name) {
  return std::strcmp(arg, short_name) == 0 || std::strcmp(arg, long_name) == 0;
}

// file stays unset here, even if a name was read before the error.
DesktopCommandLine UsageError(const std::string& error) {
  DesktopCommandLine result;
  result.exit_code = 2;
  result.err_text = "tessary: " + error + "\n" + kUsage;
  return result;
}

}  // namespace

DesktopCommandLine ReadEarlyOptions(int argc, const char* const* argv) {
  DesktopCommandLine result;
  // Stops at "--", because what follows is a file name even if it reads "-h". Unknown options
  // pass, as they may be Qt's.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (Is(argv[i], "-h", "--help")) {
      result.exit_code = 0;
      result.out_text = std::string(kUsage) + kHelp;
      return result;
    }
    if (Is(argv[i], "-v", "--version")) {
      result.exit_code = 0;
      // TESSARY_VERSION must be a string literal, since it is joined to its neighbours at compile
      // time.
      result.out_text = "tessary " TESSARY_VERSION "\n";
      return result;
    }
  }
  return result;
}

DesktopCommandLine ReadCommandLine(int argc, const char* const* argv, const std::string& current_folder) {
  DesktopCommandLine result;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first "--" ends the options; a second one is taken as a file name. A lone "-" is
    // too short to be an option and is a name too.
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option '" + arg + "'");
    } else if (arg.empty()) {
      // Tested before the path is built, where an empty name would yield the folder itself.
      return UsageError("an empty file name");
    } else if (result.file) {
      return UsageError("one picture or job file at most");
    } else if (arg[0] == '/') {
      result.file = arg;
    } else {
      // Avoids a doubled slash: "/" and "a.png" give "/a.png", while "/home" and "a.png" give
      // "/home/a.png".
      const bool slash = !current_folder.empty() && current_folder.back() == '/';
      result.file = current_folder + (slash ? "" : "/") + arg;
    }
  }
  return result;
}

}  // namespace tessary
