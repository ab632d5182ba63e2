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

#include <optional>
#include <string>
#include <string_view>

#include "model/field_values.h"
#include "platform/messages.h"

namespace tessary {

class TextOutput;

inline constexpr int kJobFileVersion = 1;
inline constexpr std::string_view kJobFileExtension = "tessary";

// The text of a job file for fields, with pic_name and out_file.
std::string JobFileText(const FieldValues& fields);

// Reads a job file's text over fields (the entries it leaves out keep what
// fields held). On failure returns what is wrong, naming the line and the
// entry, and leaves fields as they were.
std::optional<std::string> ReadJobText(std::string_view text, FieldValues& fields);

// The file at path (its bytes) read by ReadJobText; the message when it
// cannot be read, fields left as they were.
std::optional<Message> ReadJobFile(const std::string& path, FieldValues& fields);

// Writes the job file through a temporary renamed over path only when
// complete; the failure's message, with every existing file as it was.
std::optional<Message> WriteJobFile(TextOutput& output, const std::string& path, const FieldValues& fields);

}  // namespace tessary
