#pragma once

// What the hardening tests share: the messages they expect, and (from
// tests/support) a scratch folder, file helpers and the batch front end run
// as a separate program.

#include <gtest/gtest.h>

#include "support/read_file.h"
#include "support/run_batch.h"
#include "support/scratch_dir.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace tessary::testing {

namespace fs = std::filesystem;

inline const std::string kLoadFailed = "ERROR! Problem Loading image!";
inline const std::string kLoaded = "Matrix Created Successfully";
inline const std::string kPosted = "posting complete";
inline const std::string kNoImage = "You must load an image before any operations can be done!";

}  // namespace tessary::testing
