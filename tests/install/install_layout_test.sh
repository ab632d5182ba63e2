#!/usr/bin/env bash
# install_layout_test.sh BUILD SCRATCH: cmake --install into a scratch
# prefix puts every file where a desktop and man look for it, and nothing else.
set -euo pipefail
build=$1 prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.tessary.Tessary
expected=(bin/tessary bin/tessary-batch share/applications/$id.desktop share/metainfo/$id.metainfo.xml
          share/mime/packages/$id.xml
          share/man/man1/tessary.1.gz share/man/man1/tessary-batch.1.gz share/icons/hicolor/scalable/apps/$id.svg)
sizes=(16 32 48 64 128 256)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done

failed=0
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || { echo "cmake --install did not install $file"; failed=1; }
done
for program in tessary tessary-batch; do
  [ -x "$prefix/bin/$program" ] || { echo "bin/$program is not executable"; failed=1; }
done
while IFS= read -r file; do
  printf '%s\n' "${expected[@]}" | grep -qxF "$file" || { echo "cmake --install also installed $file"; failed=1; }
done < <(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
# A PNG's width and height are the big-endian words at bytes 16 and 20.
for size in "${sizes[@]}"; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || continue
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$width $height" = "$size $size" ] || { echo "the ${size}x${size} icon is ${width}x${height}"; failed=1; }
done
gzip -t "$prefix/share/man/man1/tessary-batch.1.gz" "$prefix/share/man/man1/tessary.1.gz" || failed=1
version=$("$prefix/bin/tessary-batch" --version)
zcat "$prefix/share/man/man1/tessary-batch.1.gz" | grep -q "\"Tessary ${version#tessary-batch }\"" ||
  { echo "the manual page does not carry the version $version"; failed=1; }
# The MIME database built from the installed type names job files by their
# extension, and the desktop entry takes them.
if command -v update-mime-database >/dev/null; then
  mime=$(mktemp -d)
  cp -r "$prefix/share/mime" "$mime/"
  if update-mime-database "$mime/mime" 2>"$mime/errors"; then
    grep -qx 'application/x-tessary-job:\*\.tessary' "$mime/mime/globs" ||
      { echo "the MIME database does not give *.tessary its type"; failed=1; }
  else
    echo "update-mime-database refused share/mime/packages/$id.xml:"; cat "$mime/errors"; failed=1
  fi
  rm -rf "$mime"
fi
grep -q '^MimeType=.*application/x-tessary-job;' "$prefix/share/applications/$id.desktop" ||
  { echo "the desktop entry does not take job files"; failed=1; }
# Installed together, the metainfo, its desktop entry and the icon agree.
if command -v appstreamcli >/dev/null; then
  appstreamcli validate-tree --no-net "$prefix" >/dev/null || { appstreamcli validate-tree --no-net "$prefix"; failed=1; }
fi
exit $failed
