#pragma once

// Job files (.tessary): a job's fields, boxes and both file names as plain
// text, to be opened again by the window or run by tessary-batch --job.
//
//   # A Tessary job.
//   [tessary-job]
//   version = 1
//   picture = /home/me/sunset.jpg
//   output = /home/me/sunset.nc
//
//   [fields]
//   left-x = 0
//   horz-cuts = 50
//   ...
//
//   [boxes]
//   cut-up = yes
//   invert-red = no
//   ...
//
// A line is "key = value", a "[section]" heading, blank, or a comment
// starting with "#". The first heading is [tessary-job], with the format's
// version. Keys of [fields] and [boxes] are tessary-batch's option names;
// a field's value is its text exactly as typed, a box's is yes or no. An
// entry left out keeps the window's default. Values are bytes as they are
// (names need not be UTF-8), except that a backslash starts an escape:
// \\ \n \r \t and \xHH, the last also for a blank at either end.
//
// Version 2 adds the cutter, after the boxes:
//
//   [cutter]
//   tool = flat:0.25
//   precise-heights = no
//   area-sampling = yes
//
// "tool" is tessary-batch --tool's text (ball, ball:DIA, flat:DIA, ...);
// the other two are yes or no. A job whose cutter is the default (ball,
// both off) is written as version 1, which has no [cutter], so that an
// older program still opens it; both versions are read.
//
// Version 3 adds roughing and zig-zag finishing, after the cutter:
//
//   [roughing]
//   zigzag = yes
//   rough = yes
//   rough-tool = flat:0.125
//   step-down = 0.05
//   stepover = 0.4
//   stock-allowance = 0.01
//
// the values as tessary-batch's options of those names take them; the
// first two are yes or no. rough-tool, step-down and stock-allowance are
// written only when set, an entry left out keeping its default. A job with
// neither is written as version 2 (or 1), every version being read.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/field_values.h"
#include "model/roughing_job.h"
#include "model/tool_setting.h"
#include "platform/messages.h"
#include "platform/pixel_rgb.h"

namespace tessary {

class TextOutput;

inline constexpr int kJobFileVersion = 4;  // the newest this program reads and writes

// The job's cutter and how heights are taken from the picture: the
// settings beyond the window's fields that a job file keeps.
struct JobCutter {
  ToolSetting tool;
  bool precise_heights = false;
  bool area_sampling = false;
  Transparency transparent = Transparency::kStored;  // how pixels not fully opaque are taken
  RoughingJob roughing;  // zig-zag finishing and the roughing toolpath
  bool operator==(const JobCutter&) const = default;
};
inline constexpr std::string_view kJobFileExtension = "tessary";

// "stored", "white" or "black", as job files and tessary-batch name them.
std::string_view TransparencyName(Transparency transparency);
std::optional<Transparency> TransparencyFromName(std::string_view name);

// The text of a job file for fields, with pic_name and out_file.
std::string JobFileText(const FieldValues& fields, const JobCutter& cutter = {});

// Reads a job file's text over fields (the entries it leaves out keep what
// fields held). On failure returns what is wrong, naming the line and the
// entry, and leaves fields (and cutter) as they were. cutter, when given,
// gets the file's cutter (the default for a version 1 file).
std::optional<std::string> ReadJobText(std::string_view text, FieldValues& fields,
                                       JobCutter* cutter = nullptr);

// A path of a job file taken from beside the job file rather than where the
// file names it.
struct MovedJobPath {
  bool picture = true;  // the picture, else the toolpath
  std::string named, taken;
};

// The file at path (its bytes) read by ReadJobText; the message when it
// cannot be read, fields left as they were. The picture and the toolpath a
// job file names are found as a job copied to another folder or machine
// with its files needs them: a relative name from the job file's folder; a
// picture that is not where the file says, or a toolpath whose folder is
// not there, from beside the job file, when its name is there (the picture)
// or the folder is (the toolpath). Each taken so is added to moved.
std::optional<Message> ReadJobFile(const std::string& path, FieldValues& fields, JobCutter* cutter = nullptr,
                                   std::vector<MovedJobPath>* moved = nullptr);

// Writes the job file through a temporary renamed over path only when
// complete; the failure's message, with every existing file as it was.
std::optional<Message> WriteJobFile(TextOutput& output, const std::string& path, const FieldValues& fields,
                                    const JobCutter& cutter = {});

}  // namespace tessary
