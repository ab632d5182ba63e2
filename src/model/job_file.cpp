/*
 * Turns a job into text and back, and reads and writes that text as a file. Writing goes from the
 * fields and cutter through JobFileText, which escapes free text and picks the version, to
 * WriteWholeFile. Reading loads the whole file with a size limit, parses it line by line in
 * ReadJobText, then adjusts the picture and output paths to where the job file lies. The parser
 * works on copies, so a refused job leaves the caller's values as they were. Both directions take
 * their field and box names from kFieldTable.
 */
#include "model/job_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "model/field_table.h"
#include "model/message_catalogue.h"
#include "platform/text_output.h"

namespace tessary {
namespace {

// 1,048,576 bytes. ReadJobFile tests it after each chunk, so it holds at most one buffer more than
// this before it gives up.
constexpr std::size_t kMostBytes = 1 << 20;  // far beyond any job file

// Keeps a value on one line, whatever bytes it holds, in a form that Unescaped turns back exactly.
// Bytes from 0x80 up pass through unchanged, so UTF-8 names stay readable. The cast to unsigned
// char matters for them: as negative chars they would pass the test for control characters.
std::string Escaped(std::string_view value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t k = 0; k < value.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(value[k]);
    // A space is escaped only as the first or last character: " a b" becomes "\x20a b". Ends that
    // are easy to lose or overlook thus stay visible in the file.
    const bool end_blank = c == ' ' && (k == 0 || k + 1 == value.size());
    if (c == '\\')
      text += "\\\\";
    else if (c == '\n')
      text += "\\n";
    else if (c == '\r')
      text += "\\r";
    else if (c == '\t')
      text += "\\t";
    else if (c < 0x20 || c == 0x7f || end_blank) {
      text += "\\x";
      text += kDigits[c >> 4];
      text += kDigits[c & 0xf];
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes Escaped, and also takes lower-case hex digits and \x for any byte. On false, value holds
// the part decoded so far, so the caller must not use it.
bool Unescaped(std::string_view text, std::string& value) {
  value.clear();
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != '\\') {
      value += text[k];
      continue;
    }
    // Steps on to the character after the backslash; a backslash that ends the text has none.
    if (++k == text.size()) return false;
    switch (text[k]) {
      case '\\':
        value += '\\';
        break;
      case 'n':
        value += '\n';
        break;
      case 'r':
        value += '\r';
        break;
      case 't':
        value += '\t';
        break;
      case 'x': {
        // Here k is at the x, and both digits must lie inside the text. "\x41" has size 4 and k =
        // 1, so 3 >= 4 is false and the digits give 4 * 16 + 1 = 65, "A"; "\x4" is refused.
        if (k + 2 >= text.size()) return false;
        const int high = HexValue(text[k + 1]), low = HexValue(text[k + 2]);
        if (high < 0 || low < 0) return false;
        value += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step then leaves the second one.
        k += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Returns a view into the same characters, so it lasts no longer than the text passed in.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool BoxChecked(const FieldValues& fields, const FieldEntry& entry) {
  switch (entry.group) {
    case FieldGroup::kColor:
      return fields.color[entry.index];
    case FieldGroup::kDir:
      return fields.dir[entry.index];
    case FieldGroup::kFilter:
      return fields.filter[entry.index];
    case FieldGroup::kCutterComp:
      return fields.cutter_comp;
    case FieldGroup::kBound:
      break;
  }
  // Reached for a text field, which has no tick; JobFileText asks only about boxes.
  return false;
}

void SetBox(FieldValues& fields, const FieldEntry& entry, bool ticked) {
  switch (entry.group) {
    case FieldGroup::kColor:
      fields.color[entry.index] = ticked;
      break;
    case FieldGroup::kDir:
      fields.dir[entry.index] = ticked;
      break;
    case FieldGroup::kFilter:
      fields.filter[entry.index] = ticked;
      break;
    case FieldGroup::kCutterComp:
      fields.cutter_comp = ticked;
      break;
    case FieldGroup::kBound:
      break;
  }
}

// Matches the plain option alone, not untick_option: a job says "cut-up = no", and "no-cut-up" is
// no key. The box flag keeps the two sections apart, so "width" under [boxes] is not found.
const FieldEntry* EntryOf(std::string_view key, bool box) {
  for (const FieldEntry& entry : kFieldTable)
    if (entry.option == key && (entry.group != FieldGroup::kBound) == box) return &entry;
  return nullptr;
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text).append(1, '"');
  return quoted;
}

}  // namespace

std::string_view TransparencyName(Transparency transparency) {
  switch (transparency) {
    case Transparency::kWhite:
      return "white";
    case Transparency::kBlack:
      return "black";
    case Transparency::kStored:
      break;
  }
  return "stored";
}

std::optional<Transparency> TransparencyFromName(std::string_view name) {
  // Compares with the names TransparencyName writes, so the two functions cannot disagree on
  // spelling. The match is exact: "White" gives nullopt.
  for (const Transparency t : {Transparency::kStored, Transparency::kWhite, Transparency::kBlack})
    if (name == TransparencyName(t)) return t;
  return std::nullopt;
}

std::string JobFileText(const FieldValues& fields, const JobCutter& cutter) {
  // Each file takes the oldest version that holds what it says, so that an
  // older program still opens it.
  const bool with_transparency = cutter.transparent != Transparency::kStored;
  const bool with_roughing = !(cutter.roughing == RoughingJob{});
  // Roughing is reset in a copy so that the comparison below sees just the other cutter settings.
  JobCutter bare_cutter = cutter;
  bare_cutter.roughing = {};
  const bool with_cutter = with_roughing || !(bare_cutter == JobCutter{});
  // The newest feature in use decides. A job whose only change is zigzag gets version 3, and since
  // roughing also sets with_cutter, its file has a [cutter] section too. A new feature needs its
  // test placed ahead of the older ones here, and a matching version check in ReadJobText.
  const int version = with_transparency ? 4 : with_roughing ? 3 : with_cutter ? 2 : 1;
  std::string text = "# A Tessary job: open it in Tessary, or run it with tessary-batch --job FILE.\n";
  text += "[tessary-job]\nversion = " + std::to_string(version) + "\n";
  text += "picture = " + Escaped(fields.pic_name) + "\n";
  text += "output = " + Escaped(fields.out_file) + "\n\n[fields]\n";
  // Every text field is written, even at its default, so a saved job does not change if a default
  // in the table does. The boxes below are treated alike.
  for (const FieldEntry& entry : kFieldTable)
    if (entry.group == FieldGroup::kBound)
      text += std::string(entry.option) + " = " + Escaped(fields.bound[entry.index]) + "\n";
  text += "\n[boxes]\n";
  for (const FieldEntry& entry : kFieldTable)
    if (entry.group != FieldGroup::kBound)
      text += std::string(entry.option) + " = " + (BoxChecked(fields, entry) ? "yes" : "no") + "\n";
  if (with_cutter) {
    text += "\n[cutter]\ntool = " + Escaped(ToolSettingText(cutter.tool)) + "\n";
    text += std::string("precise-heights = ") + (cutter.precise_heights ? "yes" : "no") + "\n";
    text += std::string("area-sampling = ") + (cutter.area_sampling ? "yes" : "no") + "\n";
    // Left out below version 4, because the reader refuses this entry there.
    if (with_transparency) text += "transparent = " + std::string(TransparencyName(cutter.transparent)) + "\n";
  }
  if (with_roughing) {
    const RoughingJob& r = cutter.roughing;
    text += std::string("\n[roughing]\nzigzag = ") + (r.zigzag ? "yes" : "no") + "\n";
    text += std::string("rough = ") + (r.rough ? "yes" : "no") + "\n";
    // An optional setting that is unset gets no line. The reader starts from a fresh JobCutter, so
    // a missing line leaves the setting as a new JobCutter has it.
    if (r.tool) text += "rough-tool = " + Escaped(ToolSettingText(*r.tool)) + "\n";
    if (r.step_down) text += "step-down = " + RoughingNumberText(*r.step_down) + "\n";
    text += "stepover = " + RoughingNumberText(r.stepover) + "\n";
    if (r.allowance) text += "stock-allowance = " + RoughingNumberText(*r.allowance) + "\n";
  }
  return text;
}

// Returns nullopt on success, otherwise the reason, with the line number where one line is at
// fault. Entries may come in any order within a section, and a repeated field or box takes its
// last value.
std::optional<std::string> ReadJobText(std::string_view text, FieldValues& fields, JobCutter* cutter) {
  // Starts from the caller's fields, so an entry the job leaves out keeps the value it had. The
  // cutter starts from defaults instead, so a version 1 job resets the caller's cutter settings.
  FieldValues read = fields;
  JobCutter read_cutter;
  std::string section;
  bool versioned = false;
  int version = 0;
  int line_number = 0;
  // The byte order mark that editors on some systems put before UTF-8 text
  // is no part of the job.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline: find then gives npos, substr takes the rest, and the text
    // is emptied to end the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(line_number);
    const std::string_view bare = Trimmed(line);
    // Skipped lines have already been counted, so messages give the line an editor shows.
    if (bare.empty() || bare.front() == '#') continue;
    if (bare.front() == '[') {
      // A lone "[" fails here too, so bare holds at least two characters and size() - 2 below
      // cannot wrap.
      if (bare.back() != ']') return where + ": the heading " + Quoted(bare) + " has no closing ]";
      const std::string heading(bare.substr(1, bare.size() - 2));
      if (section.empty() && heading != "tessary-job")
        return where + ": this is not a Tessary job file (it does not begin with [tessary-job])";
      if (heading != "tessary-job" && heading != "fields" && heading != "boxes" &&
          !(heading == "cutter" && version >= 2) && !(heading == "roughing" && version >= 3))
        return where + ": the section " + Quoted(bare) + " is not known" +
               (heading == "cutter" ? " in version 1 (it came with version 2)"
                : heading == "roughing"
                    ? " in version " + std::to_string(version) + " (it came with version 3)"
                    : "");
      if (heading != "tessary-job" && !versioned)
        return where + ": the entry \"version\" is missing before it";
      section = heading;
      continue;
    }
    if (section.empty())
      return where + ": this is not a Tessary job file (it does not begin with [tessary-job])";
    // Searches the untrimmed line, since blanks at the end belong to the value. The first =
    // splits, so a value may itself contain one.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return where + ": " + Quoted(bare) + " is not an entry (key = value)";
    const std::string key(Trimmed(line.substr(0, equals)));
    std::string_view raw = line.substr(equals + 1);
    // Drops just the one space that JobFileText writes after the =. With two spaces, the second
    // becomes part of the value.
    if (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
    const std::string entry_name = where + ", entry " + Quoted(key);
    std::string value;
    if (!Unescaped(raw, value)) return entry_name + ": a backslash starts no known escape";
    if (section == "tessary-job") {
      if (key == "version") {
        // Compares as text, so "02" or "2 " is no known version.
        for (int known = 1; known <= kJobFileVersion; ++known)
          if (value == std::to_string(known)) version = known;
        if (version == 0)
          return entry_name + ": version " + Quoted(value) +
                 " is not known; this program reads versions 1 to " + std::to_string(kJobFileVersion);
        versioned = true;
      } else if (key == "picture") {
        read.pic_name = value;
      } else if (key == "output") {
        read.out_file = value;
      } else {
        return entry_name + ": no such entry in [tessary-job]";
      }
    } else if (section == "cutter") {
      if (key == "tool") {
        std::string error;
        const std::optional<ToolSetting> tool = ParseToolSetting(value, error);
        if (!tool) return entry_name + ": " + error;
        read_cutter.tool = *tool;
      } else if (key == "precise-heights" || key == "area-sampling") {
        if (value != "yes" && value != "no")
          return entry_name + ": " + Quoted(value) + " is neither yes nor no";
        (key == "precise-heights" ? read_cutter.precise_heights : read_cutter.area_sampling) = value == "yes";
      } else if (key == "transparent") {
        if (version < 4)
          return entry_name + ": not known in version " + std::to_string(version) +
                 " (it came with version 4)";
        const std::optional<Transparency> taken = TransparencyFromName(value);
        if (!taken) return entry_name + ": " + Quoted(value) + " is not stored, white or black";
        read_cutter.transparent = *taken;
      } else {
        return entry_name + ": no such entry in [cutter]";
      }
    } else if (section == "roughing") {
      RoughingJob& r = read_cutter.roughing;
      std::string error;
      if (key == "zigzag" || key == "rough") {
        if (value != "yes" && value != "no")
          return entry_name + ": " + Quoted(value) + " is neither yes nor no";
        (key == "zigzag" ? r.zigzag : r.rough) = value == "yes";
      } else if (key == "rough-tool") {
        ToolSetting tool;
        // This result is dropped; the call is made for its error, which tells of text that is no
        // tool at all. ParseRoughTool then applies its own demands, and its error completes "needs
        // ...".
        if (!ParseToolSetting(value, error)) return entry_name + ": " + error;
        if (!ParseRoughTool(value, tool, error)) return entry_name + ": needs " + error;
        r.tool = tool;
      } else if (key == "step-down" || key == "stepover" || key == "stock-allowance") {
        double number = 0;
        // Each parser's error must read on from "is not", as the message below is built that way.
        const bool ok = key == "step-down"  ? ParseStepDown(value, number, error)
                        : key == "stepover" ? ParseStepover(value, number, error)
                                            : ParseAllowance(value, number, error);
        if (!ok) return entry_name + ": " + Quoted(value) + " is not " + error;
        if (key == "step-down")
          r.step_down = number;
        else if (key == "stepover")
          r.stepover = number;
        else
          r.allowance = number;
      } else {
        return entry_name + ": no such entry in [roughing]";
      }
    } else if (const FieldEntry* entry = EntryOf(key, section == "boxes")) {
      if (entry->group == FieldGroup::kBound) {
        // The text is taken as it stands, without a check that it is a number.
        read.bound[entry->index] = value;
      } else if (value == "yes" || value == "no") {
        SetBox(read, *entry, value == "yes");
      } else {
        return entry_name + ": " + Quoted(value) + " is neither yes nor no";
      }
    } else {
      return entry_name + ": no such entry in [" + section + "]";
    }
  }
  // Reached when the text is empty or has nothing but blank lines and comments.
  if (section.empty())
    return std::string("this is not a Tessary job file (it does not begin with [tessary-job])");
  if (!versioned) return std::string("the entry \"version\" is missing");
  // The caller's values change only from here on, after every line has been accepted.
  fields = read;
  if (cutter) *cutter = read_cutter;
  return std::nullopt;
}

namespace {

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code form does not throw for a path that cannot be examined; it counts as absent.
  return std::filesystem::exists(path, error);
}

// pic_name and out_file as a job at job_path finds them (ReadJobFile).
void FindBesideTheJob(const std::string& job_path, FieldValues& fields, std::vector<MovedJobPath>* moved) {
  namespace fs = std::filesystem;
  // Empty when the job is named without a folder, as in "a.job"; folder / named is then just the
  // name, relative to where the command runs.
  const fs::path folder = fs::path(job_path).parent_path();
  auto find = [&](std::string& name, bool picture) {
    if (name.empty() || (!picture && name == "-")) return;
    const fs::path named(name);
    if (named.is_relative()) {
      // From the job file's folder; a picture that is only where the
      // command runs, as older programs took it, is taken from there.
      if (!(picture && !Exists(folder / named) && Exists(named))) name = (folder / named).string();
      return;
    }
    // The job file's own folder is there: a toolpath can always go beside it.
    const fs::path beside = folder / named.filename();
    // The picture itself must exist, but for the output its folder is enough, as the file may not
    // have been written yet.
    const bool there = picture ? Exists(named) : Exists(named.parent_path());
    // A picture found in neither place keeps its stored name, so later messages can show it. For a
    // job at /jobs/a.job naming /old/cat.png, which is gone, an existing /jobs/cat.png is taken
    // instead.
    if (there || (picture && !Exists(beside)) || named.filename().empty()) return;
    // Must come before name is overwritten, as it records the old path beside the new one.
    // Relative names that were resolved above are not reported.
    if (moved != nullptr) moved->push_back({picture, name, beside.string()});
    name = beside.string();
  };
  find(fields.pic_name, true);
  find(fields.out_file, false);
}

}  // namespace

// Returns nullopt on success. The paths are adjusted only once the whole job has been accepted, so
// on failure fields, cutter and moved are untouched.
std::optional<Message> ReadJobFile(const std::string& path, FieldValues& fields, JobCutter* cutter,
                                   std::vector<MovedJobPath>* moved) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return JobFileMessage(path, std::strerror(errno));
  std::string text;
  char buffer[1 << 14];
  std::size_t got;
  bool failed = false;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
    if (text.size() > kMostBytes) break;
  }
  failed = std::ferror(file) != 0;
  // Taken before fclose, which may change errno.
  const int error = errno;  // why, as a folder opens but cannot be read
  std::fclose(file);
  if (failed) return JobFileMessage(path, std::strerror(error));
  if (text.size() > kMostBytes) return JobFileMessage(path, "it is far too large for a job file");
  // Text holds no zero bytes, so a binary file is turned away here before it is parsed.
  if (text.find('\0') != std::string::npos) return JobFileMessage(path, "this is not a Tessary job file");
  if (auto problem = ReadJobText(text, fields, cutter)) return JobFileMessage(path, *problem);
  FindBesideTheJob(path, fields, moved);
  return std::nullopt;
}

std::optional<Message> WriteJobFile(TextOutput& output, const std::string& path, const FieldValues& fields,
                                    const JobCutter& cutter) {
  std::string reason;
  if (!WriteWholeFile(output, path, JobFileText(fields, cutter), reason)) return WriteFailure(path, reason);
  return std::nullopt;
}

}  // namespace tessary
