#!/usr/bin/env bash
# Builds the Debian package: installs what it needs, makes a release build and runs CPack.
# Arguments are CMake settings for the build, e.g. -DTESSALINE_PRODUCTION_URL=https://.../desktop
# (the page the package's program loads). The build folder is build-package, or
# $TESSALINE_PACKAGE_BUILD; the package lands in it as tessaline_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TESSALINE_PACKAGE_BUILD:-build-package}

bash scripts/install-deps.sh
# Settings not given go back to their defaults, whatever an earlier run of this build left.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALINE_TESTS=OFF \
  -UTESSALINE_PRODUCTION_URL -UTESSALINE_WERROR "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/*.deb
