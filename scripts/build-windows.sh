#!/usr/bin/env bash
# Cross-builds the Windows runner, quillon-cli.exe, with mingw-w64 into build-windows/: one
# statically linked file that runs on a clean 64-bit Windows, packed with the README, the
# licence, the docs and the examples into build-windows/quillon-cli-VERSION-windows-x64.zip.
# Where scripts/build-qt-windows.sh has built Qt for Windows on this machine, the desktop tool
# quillon.exe is built too (in build-windows-desktop/) and goes into the same zip.
#
#   scripts/build-windows.sh            the runner and its zip
#   scripts/build-windows.sh --tests    also the engine's tests, build-windows/tests/quillon_tests.exe
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"
jobs=$(nproc 2>/dev/null || echo 2)
mingw=x86_64-w64-mingw32

with_tests=OFF
targets=(quillon-cli)
case "${1:-}" in
    "") ;;
    --tests)
        with_tests=ON
        targets+=(quillon_tests)
        ;;
    *)
        echo "usage: scripts/build-windows.sh [--tests]" >&2
        exit 2
        ;;
esac

"$root/scripts/install-deps.sh"

# -O2 rather than CMake's -O3: the runner waits on a serial line and gains nothing from it,
# and the build with the tests takes a fifth less time.

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DQUILLON_WITH_QT=OFF -DQUILLON_BUILD_BENCHMARKS=OFF \
    -DQUILLON_BUILD_TESTS="$with_tests" -DQUILLON_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# A DLL of the compiler's runtime (or of Qt) would be missing on a clean Windows: only the
# system's own may be imported.
check_imports() {
    local exe="$1" foreign
    foreign=$("$mingw-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
        grep -iE '^(libstdc\+\+|libgcc|libwinpthread|qt6)' || true)
    if [ -n "$foreign" ]; then
        echo "build-windows: $(basename "$exe") needs DLLs a clean Windows lacks: $foreign" >&2
        exit 1
    fi
}
exe="$build/cli/quillon-cli.exe"
check_imports "$exe"

# The desktop tool, on the Win32 platform with the Qt for Windows of this machine's cache.
desktop_build="$root/build-windows-desktop"
desktop_exe=""
qt_prefix=$("$root/scripts/build-qt-windows.sh" --prefix)
if [ -f "$qt_prefix/.complete" ]; then
    cmake -S "$root" -B "$desktop_build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DQUILLON_WITH_QT=OFF -DQUILLON_WINDOWS_DESKTOP=ON -DQUILLON_BUILD_BENCHMARKS=OFF \
        -DQUILLON_BUILD_TESTS=OFF -DQUILLON_WERROR=ON >/dev/null
    cmake --build "$desktop_build" -j "$jobs" --target quillon
    desktop_exe="$desktop_build/app/windows/quillon.exe"
    check_imports "$desktop_exe"
else
    echo "build-windows: no quillon.exe: Qt for Windows is not built on this machine" \
        "(scripts/build-qt-windows.sh builds it into $qt_prefix)" >&2
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="quillon-cli-$version-windows-x64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage"
"$mingw-strip" -o "$stage/quillon-cli.exe" "$exe"
if [ -n "$desktop_exe" ]; then
    "$mingw-strip" -o "$stage/quillon.exe" "$desktop_exe"
fi
cp "$root/README.md" "$root/LICENSE" "$stage/"
cp -r "$root/docs" "$root/examples" "$stage/"
rm -f "$build/$name.zip"
(cd "$build/package" && zip -qr -X "$build/$name.zip" "$name")
echo "build-windows: $build/$name.zip" >&2
