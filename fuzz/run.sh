#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each, one after the
# other, for SECONDS (default 60) on a copy of its seed corpus. Fails on the first finding;
# the input that caused it is left in the temp folder it names.
#   fuzz/run.sh [SECONDS]
# BUILD_DIR (default build-fuzz beside this folder) may name another build folder;
# FUZZ_SEED (default 1) fixes libFuzzer's seed, so that a run can be repeated.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-${root}/build-fuzz}"
targets=(fuzz_script fuzz_settings fuzz_collectors fuzz_terminal fuzz_checker)

cmake -S "${root}" -B "${build}" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLON_FUZZ=ON -DQUILLON_SANITIZE=ON -DQUILLON_WITH_QT=OFF -DQUILLON_BUILD_TESTS=OFF
cmake --build "${build}" -j 2 --target "${targets[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/quillon-fuzz.XXXXXX")"
status=0
for target in "${targets[@]}"; do
    corpus="${work}/${target}/corpus"
    artifacts="${work}/${target}/artifacts"
    mkdir -p "${corpus}" "${artifacts}"
    cp -R "${root}/fuzz/corpus/${target}/." "${corpus}/"
    # Inputs that once found a fault run first: a fault that came back fails at once.
    if [[ -d "${root}/fuzz/regressions/${target}" ]]; then
        cp -R "${root}/fuzz/regressions/${target}/." "${corpus}/"
    fi
    echo "=== ${target}: ${seconds} s"
    # One process, one thread: libFuzzer's -jobs would fork and write fuzz-N.log files.
    if ! (cd "${work}/${target}" && "${build}/fuzz/${target}" "${corpus}" \
        -max_total_time="${seconds}" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -seed="${FUZZ_SEED:-1}" \
        -artifact_prefix="${artifacts}/"); then
        echo "=== ${target}: FINDING, reproducer in ${artifacts}" >&2
        status=1
        break
    fi
done

if [[ ${status} -eq 0 ]]; then
    rm -rf "${work}"
    echo "=== no finding"
fi
exit ${status}
