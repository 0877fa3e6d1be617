#!/usr/bin/env bash
# Installs the Debian packages the project builds and runs with, when any is missing.
# Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    clang clang-format clang-tidy desktop-file-utils
    python3-jsonschema
    # The window tests and scripts/gui-tour.sh on a real X display, driven by real input, bare
    # and under a window manager; the benchmark that sees a click's popup from the X server.
    xvfb xdotool openbox libx11-dev
    # The font set the window tests must pass on: the bare one a minimal system has, and the
    # packages any desktop with Ghostscript or ImageMagick brings, whose stand-ins for the
    # tool's fonts were once a calligraphic italic and a dual-width "Mono".
    fonts-dejavu-core fonts-urw-base35 fonts-droid-fallback fonts-noto-mono
    # The Windows runner: cross-built with mingw-w64 (scripts/build-windows.sh), its tests
    # built from GoogleTest's sources and run under Wine, the package zipped.
    g++-mingw-w64-x86-64-posix googletest wine wine64 zip
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "install-deps: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
fi

echo "install-deps: installing ${missing[*]}" >&2
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
