#!/usr/bin/env bash
# Builds the Debian package of both programs into OUTDIR (default out/):
#   scripts/package.sh [OUTDIR]
# then checks it with lintian. Install it with: apt-get install ./OUTDIR/*.deb
# The build has Debian's hardening flags, its own folder ($PACKAGE_BUILD_DIR,
# default build-package/) and neither tests nor benchmarks.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/out}")"
build="${PACKAGE_BUILD_DIR:-$root/build-package}"

"$root/scripts/deps.sh"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DSIM_BUILD_TESTS=OFF -DSIM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out/cpack" >/dev/null)
deb=$(find "$out/cpack" -maxdepth 1 -name '*.deb' -print -quit)
mv -f "$deb" "$out/"
rm -rf "$out/cpack"
deb="$out/$(basename "$deb")"
echo "$deb"

# An error fails the build; warnings are shown (there are none today).
lintian --fail-on error --tag-display-limit 0 "$deb"
