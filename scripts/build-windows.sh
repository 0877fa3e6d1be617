#!/usr/bin/env bash
# Cross-builds the Windows runner, quillon-cli.exe, with mingw-w64 into build-windows/: one
# statically linked file that runs on a clean 64-bit Windows, packed with the README, the
# licence, the docs and the examples into build-windows/quillon-cli-VERSION-windows-x64.zip.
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

exe="$build/cli/quillon-cli.exe"
# A DLL of the compiler's runtime would be missing on a clean Windows: only the system's own
# may be imported.
runtime_dlls=$("$mingw-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
    grep -iE '^(libstdc\+\+|libgcc|libwinpthread)' || true)
if [ -n "$runtime_dlls" ]; then
    echo "build-windows: quillon-cli.exe needs DLLs a clean Windows lacks: $runtime_dlls" >&2
    exit 1
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="quillon-cli-$version-windows-x64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage"
"$mingw-strip" -o "$stage/quillon-cli.exe" "$exe"
cp "$root/README.md" "$root/LICENSE" "$stage/"
cp -r "$root/docs" "$root/examples" "$stage/"
rm -f "$build/$name.zip"
(cd "$build/package" && zip -qr -X "$build/$name.zip" "$name")
echo "build-windows: $build/$name.zip" >&2
