#!/usr/bin/env bash
# CI check of the Debian package: builds the release build (as ./run.sh
# does) and `cpack -G DEB` in it, checks that the package holds exactly what
# `cmake --install` puts under /usr, unpacks it into a scratch root and runs
# the installed tessary-batch --version and one batch job from there.
#   scripts/check_package.sh [BUILD]    BUILD defaults to build-release;
#   TESSARY_JOBS=N limits the build to N jobs
# Skips (exit 0, with a message) when the dpkg tools are not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}

for tool in dpkg dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "check_package: skipped, $tool is not installed (Debian's dpkg-dev and cmake; ./test.sh installs them)"
    exit 0
  fi
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF -DTESSARY_FUZZ=OFF >/dev/null
cmake --build "$build" -j"${TESSARY_JOBS:-$(nproc)}" >/dev/null
build=$(cd "$build" && pwd)
scratch="$build/package-check"
rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$scratch/out/tessary_${version}_$(dpkg --print-architecture).deb"
failed=0
fail() { echo "check_package: $*"; failed=1; }
[ -f "$deb" ] || { fail "no $(basename "$deb"); cpack made: $(ls "$scratch/out")"; exit 1; }

# The same files as cmake --install puts under /usr. The build's own list
# of an earlier install (what removing it needs) is put back afterwards.
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] && cp -p "$manifest" "$scratch/manifest-before.txt"
DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr >/dev/null
sed "s|^$scratch/destdir||" "$manifest" | sort > "$scratch/installed.txt"
if [ -f "$scratch/manifest-before.txt" ]; then mv "$scratch/manifest-before.txt" "$manifest"; else rm "$manifest"; fi
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort > "$scratch/packaged.txt"
if ! diff -u --label "cmake --install" --label "$(basename "$deb")" "$scratch/installed.txt" "$scratch/packaged.txt"; then
  fail "the package does not hold the files cmake --install puts in place"
fi
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package has no Depends"
for library in libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6 libc6; do
  grep -q "$library" <<<"$depends" || fail "Depends does not name $library: $depends"
done

# Unpacked into a scratch root, the programs run from there.
root="$scratch/root"
dpkg -x "$deb" "$root"
for program in tessary-batch tessary; do
  shown=$("$root/usr/bin/$program" --version) || fail "the installed $program --version failed"
  [ "$shown" = "$program $version" ] || fail "the installed $program --version says '$shown', not '$program $version'"
done
job=(--image examples/medallion.bmp --width 2 --normalize-height --horz-cuts 40 --vert-cuts 30 --cut-left)
status=0
"$root/usr/bin/tessary-batch" "${job[@]}" --out "$scratch/installed.nc" >"$scratch/installed.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { fail "the installed tessary-batch ended with $status:"; cat "$scratch/installed.log"; }
"$build/src/batch/tessary-batch" "${job[@]}" --out "$scratch/built.nc" >/dev/null
for file in .nc .nc.cdl; do
  cmp -s "$scratch/installed$file" "$scratch/built$file" ||
    fail "the installed tessary-batch wrote another $file than the build's"
done

echo "check_package: $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "check_package: Depends: $depends"
echo "check_package: Recommends: $(dpkg-deb -f "$deb" Recommends)"
echo "check_package: $(wc -l < "$scratch/packaged.txt") files, as cmake --install puts them; the installed programs ran"
[ "$failed" -eq 0 ] && echo "check_package: passed"
exit "$failed"
