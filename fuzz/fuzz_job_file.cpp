// Any bytes as a job file (.tessary). Refused, the refusal names the line
// and the fields and cutter are as they were; read, the job written again
// and read back is the same job, entry for entry, so that a job saved and
// opened again never drifts.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model/field_values.h"
#include "model/job_file.h"

namespace {

using namespace tessary;

bool SameJob(const FieldValues& a, const FieldValues& b) {
  return a.bound == b.bound && a.color == b.color && a.filter == b.filter && a.dir == b.dir &&
         a.cutter_comp == b.cutter_comp && a.pic_name == b.pic_name && a.out_file == b.out_file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FieldValues fields;
  fields.bound[0] = "kept";
  fields.pic_name = "before.png";
  JobCutter cutter;
  cutter.precise_heights = true;
  const FieldValues fields_before = fields;
  const JobCutter cutter_before = cutter;
  const std::optional<std::string> error = ReadJobText(text, fields, &cutter);
  if (error) {
    FUZZ_CHECK(error->rfind("line ", 0) == 0 || error->rfind("this is not a Tessary job file", 0) == 0 ||
                   error->rfind("the entry \"version\" is missing", 0) == 0,
               fuzz::Escaped(*error));
    FUZZ_CHECK(SameJob(fields, fields_before) && cutter == cutter_before, "a refused file changed the job");
    return 0;
  }
  const std::string written = JobFileText(fields, cutter);
  FieldValues again = fields_before;
  JobCutter cutter_again = cutter_before;
  const std::optional<std::string> again_error = ReadJobText(written, again, &cutter_again);
  FUZZ_CHECK(!again_error, "the job as written is refused: " + again_error.value_or("") + "\n" + fuzz::Escaped(written));
  FUZZ_CHECK(SameJob(again, fields), "the fields differ once written and read back:\n" + fuzz::Escaped(written));
  FUZZ_CHECK(cutter_again == cutter, "the cutter differs once written and read back:\n" + fuzz::Escaped(written));
  FUZZ_CHECK(JobFileText(again, cutter_again) == written, "the job is written otherwise the second time");
  return 0;
}
