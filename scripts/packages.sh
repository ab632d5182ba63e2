# Sourced by run.sh and test.sh: installs the Debian packages the build needs
# when any is missing. As root it runs apt-get; otherwise it prints the one
# command to run and stops. Extra packages for one step are passed as
# arguments: ensure_packages "${TESSARY_ARM64_PACKAGES[@]}".

TESSARY_PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-image-formats-plugins libgtest-dev
                  libbenchmark-dev
                  # the checks of the desktop entry and the metainfo, and cpack -G DEB
                  desktop-file-utils appstream dpkg-dev)
# The tests read the linuxcnc toolpaths with LinuxCNC's own interpreter, rs274.
TESSARY_PACKAGES+=(linuxcnc-uspace)
# The arm64 cross build of the core (scripts/arm64-core.sh) and its tests
# under qemu-user; GoogleTest is built from the sources of "googletest".
TESSARY_ARM64_PACKAGES=(g++-aarch64-linux-gnu qemu-user googletest)

ensure_packages() {
  local missing=() package
  for package in "${TESSARY_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Tessary needs these Debian packages: ${missing[*]}" >&2
    echo "Install them with:  sudo sh -c 'apt-get update && apt-get install -y --no-install-recommends ${missing[*]}'" >&2
    exit 1
  fi
  echo "Installing ${missing[*]} ..." >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}
