# Sourced by test.sh and the scripts: configures and builds one build folder.
#   build_step FOLDER WHAT CMAKE-ARGS...
# WHAT names the build in the failure ("arm64 " gives "The arm64 build
# failed"); the build's output goes to FOLDER/build.log, and only its errors
# (on failure, then exit 1) or its first warnings are shown.
build_step() {
  local build=$1 what=$2
  shift 2
  cmake -S . -B "$build" "$@" >/dev/null
  if ! cmake --build "$build" -j"$(nproc)" > "$build/build.log" 2>&1; then
    grep -E 'error|Error' "$build/build.log" | head -40
    echo "The ${what}build failed; the whole log is $build/build.log" >&2
    exit 1
  fi
  grep -E 'warning:' "$build/build.log" | head -20 || true
}
