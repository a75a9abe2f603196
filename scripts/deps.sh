#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# As root it installs them; otherwise it lists them and stops.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev qt6-base-dev-tools libgl-dev
  fonts-liberation xvfb xauth libx11-dev
  openbox xdotool x11-utils poppler-utils
  clang libclang-rt-14-dev clang-format clang-tidy valgrind locales
  python3-numpy
  desktop-file-utils appstream shared-mime-info libxml2-utils man-db lintian dpkg-dev file
  acl attr libcap2-bin strace
  python3 python3-pyatspi at-spi2-core dbus
  libhwy-dev
  # scripts/cross-test.sh aarch64: the models built for 64-bit ARM, run under qemu-user
  g++-aarch64-linux-gnu qemu-user libgtest-dev:arm64 libhwy-dev:arm64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing; install them as root and run this again:" >&2
  echo "  apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# The arm64 libraries of the cross build come from the arm64 architecture.
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
