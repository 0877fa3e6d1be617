#!/usr/bin/env bash
# Builds Qt for Windows (Core, Gui, Widgets and the Windows platform plugin, static) from
# Debian's own qt6-base source with mingw-w64, for the desktop tool's Windows build. Debian
# ships no Qt for Windows; the source is the one its Linux packages are built from, so the
# host tools in /usr (moc, uic, rcc) are of the same version.
#
# The result goes into a cache outside the tree that later runs (and CI) reuse:
#   ${QUILLON_CACHE:-~/.cache/quillon}/qt-VERSION-mingw-w64-static-OPTIONSHASH
# and the script prints that folder on its last line. A finished build is never rebuilt; one
# cut short (a session that ended, a machine switched off) goes on where it stopped.
#
#   scripts/build-qt-windows.sh           build if missing, print the prefix
#   scripts/build-qt-windows.sh --prefix  print the prefix a build would use, build nothing
#
# Takes about half an hour on 2 cores.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
cache=${QUILLON_CACHE:-$HOME/.cache/quillon}

# The version the installed host tools have: Qt refuses host tools of another version.
qt_source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null || true)

# What the desktop tool needs and nothing more: no SQL, network (the Win32 platform has its
# own sockets), D-Bus, OpenGL, printing, test library, XML; Qt's own copies of the image,
# font and text libraries, so that the .exe imports only Windows' DLLs. Debian's source
# leaves out the tablet (Wintab) header, hence no tablet events. The Windows plugin of Qt
# 6.4 does not build with OpenGL off unless dynamic GL is off too.
qt_options=(
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DINPUT_opengl=no
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_testlib=OFF
    -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_doubleconversion=OFF
)
options_key=$(printf '%s\n' "${qt_options[@]}" | sha256sum | cut -c1-12)

prefix_for() {
    local upstream=${1%%+*}
    echo "$cache/qt-$upstream-mingw-w64-static-$options_key"
}

if [ "${1:-}" = "--prefix" ]; then
    [ -n "$qt_source_version" ] || { echo "build-qt-windows: qt6-base-dev-tools is not installed" >&2; exit 1; }
    prefix_for "$qt_source_version"
    exit 0
elif [ -n "${1:-}" ]; then
    echo "usage: scripts/build-qt-windows.sh [--prefix]" >&2
    exit 2
fi

"$root/scripts/install-deps.sh"
qt_source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools)
prefix=$(prefix_for "$qt_source_version")
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# apt-get source needs a deb-src entry; add one for the archive the binaries come from.
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -qx "Version: $qt_source_version"; then
    sources=/etc/apt/sources.list.d/quillon-debian-src.sources
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    "${as_root[@]}" tee "$sources" >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    "${as_root[@]}" apt-get update -qq
fi

work="$cache/work"
# A build goes on only where it was configured for this prefix and its toolchain file is
# still there (the build re-reads it). The toolchain is copied into the prefix, since Qt's own
# toolchain file there (bin/qt-cmake uses it) loads it on every later use.
toolchain_of_build=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$work/build/CMakeCache.txt" 2>/dev/null || true)
if [ "$(cat "$work/prefix" 2>/dev/null)" != "$prefix" ] || [ ! -f "$work/build/build.ninja" ] ||
    [ ! -f "$toolchain_of_build" ]; then
    rm -rf "$work" "$prefix"
    mkdir -p "$work" "$prefix"
    (cd "$work" && apt-get source --download-only -qq "qt6-base=$qt_source_version" 2>/dev/null)
    tar -xf "$work"/qt6-base_*.orig.tar.xz -C "$work"
    source_dir=$(echo "$work"/qtbase-everywhere-src-*)
    cp "$root/cmake/mingw-w64-x86_64.cmake" "$prefix/"
    cmake -S "$source_dir" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQt6HostInfo_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo \
        "${qt_options[@]}" >"$work/configure.log"
    echo "$prefix" >"$work/prefix"
fi

started=$(date +%s)
cmake --build "$work/build" -j "$jobs" >"$work/build.log"
cmake --install "$work/build" >"$work/install.log"
echo "build-qt-windows: Qt $qt_source_version for Windows: $(( ($(date +%s) - started) / 60 )) min of building this time" >&2
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
