#!/usr/bin/env bash
# Builds the Debian package: the programs alone (BUILD_TESTING off, so no test tool is
# looked for) with Debian's build and hardening flags, then cpack -G DEB, lintian on the
# result and its file list. The package is left in build/package/.
#   sudo dpkg -i build/package/velmora-dialer_*.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
umask 022
out="$here/build/package"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
cxxflags="$(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
# CMAKE_BUILD_TYPE=None: the optimisation comes from Debian's flags alone, as in a
# Debian build. The CMAKE_DISABLE_FIND_PACKAGE_* switches prove that nothing of the test
# tools is needed.
cmake -S "$here" -B "$out" -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
  -DVELMORA_BENCH=OFF -DVELMORA_SANITIZE=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$out" -j 8
rm -f "$out"/velmora-dialer_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
deb="$(ls "$out"/velmora-dialer_*.deb)"
echo "== package: ${deb#"$here"/}"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends Suggests
echo "== lintian"
status=0
lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || status=$?
echo "== files"
dpkg-deb -c "$deb"
if [ "$status" -ne 0 ]; then echo "package.sh: lintian reports errors or warnings" >&2; fi
exit "$status"
