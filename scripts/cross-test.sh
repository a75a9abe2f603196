#!/usr/bin/env bash
# Builds the models (common, platform, power/model, geometric/model,
# reference) and their tests for another architecture with Debian's cross
# compiler, and runs the tests under qemu-user, several programs at once.
# Usage: scripts/cross-test.sh aarch64
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
arch="${1:-}"
case "$arch" in
  aarch64) toolchain="$root/cmake/aarch64-linux-gnu.cmake" ;;
  *)
    echo "usage: $0 aarch64" >&2
    exit 2
    ;;
esac
build="${BUILD_DIR:-$root/build-$arch}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DSIM_WITH_QT=OFF -DSIM_BUILD_BENCH=OFF >/dev/null
# The model tests, by their names' layers; the shell's start the programs.
mapfile -t tests < <(sed -n 's/^sim_test(\(\(common\|platform\|power_model\|geometric_model\)_[a-z_]*_test\) .*$/\1/p' \
  "$root/tests/CMakeLists.txt")
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${tests[@]}"
# Each test under the toolchain's emulator; the other programs are not built.
# What qemu-user cannot run: children that take another user's identity.
ctest --test-dir "$build" -j "${JOBS:-$(nproc)}" --timeout 1800 --output-on-failure \
  -E '_NOT_BUILT|AtomicWrite\.(APlantedLinkInASharedFolderIsRefused|AnotherUsersFileIsRefusedToAPlainUser)$'
