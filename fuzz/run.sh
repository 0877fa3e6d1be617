#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each for SECONDS
# (default 60), starting from its kept corpus (fuzz/corpus/TARGET) and the inputs that once
# found a fault (fuzz/regressions/TARGET), with its dictionary (fuzz/dict/) where it has one.
#
#   fuzz/run.sh [--merge] [--fast] [--parallel N] [SECONDS] [TARGET...]
#
# --merge       a campaign: afterwards what the run found is merged into the kept corpus with
#               libFuzzer's merge mode (the smallest set of inputs that covers as much), so
#               that the next run, CI's included, starts where this one ended. Commit
#               fuzz/corpus/ afterwards.
# --fast        builds without AddressSanitizer (UndefinedBehaviorSanitizer stays), in
#               build-fuzz-fast: several times the executions a second, for a campaign that
#               needs them; memory faults then show only as crashes. Run what it finds, and
#               the merged corpus, through the regular build afterwards.
# --parallel N  runs N targets at a time (default 1); each writes its log to its own folder.
# TARGET...     only these targets (default all).
#
# Fails on the first finding and names the folder that holds the reproducer.
# BUILD_DIR (default build-fuzz beside this folder) may name another build folder;
# FUZZ_SEED (default 1) fixes libFuzzer's seed, so that a run can be repeated;
# FUZZ_TIMEOUT (default 10) is the seconds one input may take before it counts as a finding:
# give a long campaign on a machine that does other work meanwhile more, since the time is
# the wall clock's.
set -euo pipefail

merge=0
fast=0
parallel=1
seconds=60
chosen=()
while [[ $# -gt 0 ]]; do
    case "$1" in
        --merge) merge=1 ;;
        --fast) fast=1 ;;
        --parallel) parallel="$2"; shift ;;
        [0-9]*) seconds="$1" ;;
        *) chosen+=("$1") ;;
    esac
    shift
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
checks=(-DQUILLON_SANITIZE=ON -DQUILLON_FUZZ_ADDRESS=ON)
default_build="${root}/build-fuzz"
if [[ ${fast} -eq 1 ]]; then
    checks=(-DQUILLON_SANITIZE=OFF -DQUILLON_FUZZ_ADDRESS=OFF)
    default_build="${root}/build-fuzz-fast"
fi
build="${BUILD_DIR:-${default_build}}"

cmake -S "${root}" -B "${build}" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLON_FUZZ=ON "${checks[@]}" -DQUILLON_WITH_QT=OFF -DQUILLON_BUILD_TESTS=OFF \
    -DQUILLON_BUILD_BENCHMARKS=OFF >/dev/null
# The build writes the list of targets, so that this script and the build cannot disagree.
read -r -a targets < "${build}/fuzz/targets.txt"
if [[ ${#chosen[@]} -gt 0 ]]; then
    targets=("${chosen[@]}")
fi
cmake --build "${build}" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"

dictionary_of() {
    case "$1" in
        fuzz_script | fuzz_checker) echo "${root}/fuzz/dict/script.dict" ;;
        fuzz_settings | fuzz_settings_engine) echo "${root}/fuzz/dict/settings.dict" ;;
        fuzz_options) echo "${root}/fuzz/dict/options.dict" ;;
        fuzz_unit) echo "${root}/fuzz/dict/unit.dict" ;;
    esac
}

work="$(mktemp -d "${TMPDIR:-/tmp}/quillon-fuzz.XXXXXX")"

# Runs one target in its own folder; its log is work/TARGET/log.
run_target() {
    local target="$1"
    local folder="${work}/${target}"
    local kept="${root}/fuzz/corpus/${target}"
    local grown="${folder}/corpus"
    mkdir -p "${grown}" "${folder}/artifacts" "${kept}"
    cp -R "${kept}/." "${grown}/"
    # Inputs that once found a fault run first: a fault that came back fails at once.
    if [[ -d "${root}/fuzz/regressions/${target}" ]]; then
        cp -R "${root}/fuzz/regressions/${target}/." "${grown}/"
    fi
    local options=(-max_total_time="${seconds}" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048
                   -print_final_stats=1 -seed="${FUZZ_SEED:-1}"
                   -artifact_prefix="${folder}/artifacts/")
    local dictionary
    dictionary="$(dictionary_of "${target}")"
    if [[ -n "${dictionary}" ]]; then
        options+=(-dict="${dictionary}")
    fi
    # One process, one thread: libFuzzer's -jobs would fork and write fuzz-N.log files.
    if ! (cd "${folder}" && "${build}/fuzz/${target}" "${grown}" "${options[@]}") \
        >"${folder}/log" 2>&1; then
        return 1
    fi
    if [[ ${merge} -eq 1 ]]; then
        local merged="${folder}/merged"
        mkdir -p "${merged}"
        (cd "${folder}" && "${build}/fuzz/${target}" -merge=1 "${merged}" "${kept}" "${grown}") \
            >"${folder}/merge.log" 2>&1
        find "${kept}" -mindepth 1 -delete
        cp -R "${merged}/." "${kept}/"
    fi
}

# What a finished target says: its executions, coverage and corpus, or where its finding is.
report() {
    local target="$1" outcome="$2"
    local log="${work}/${target}/log"
    if [[ "${outcome}" -ne 0 ]]; then
        tail -n 40 "${log}" >&2
        echo "=== ${target}: FINDING, reproducer in ${work}/${target}/artifacts" >&2
        return
    fi
    local done_line
    done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "${log}" | tail -n 1)"
    echo "=== ${target}: ${seconds} s, $(ls "${root}/fuzz/corpus/${target}" | wc -l) kept inputs;" \
        "${done_line}"
    grep -E '^stat::(number_of_executed_units|peak_rss_mb|new_units_added)' "${log}" |
        sed "s/^/    /" || true
}

status=0
running=()
for target in "${targets[@]}"; do
    echo "=== ${target}: started"
    run_target "${target}" &
    running+=("$!:${target}")
    if [[ ${#running[@]} -ge ${parallel} ]]; then
        entry="${running[0]}"
        running=("${running[@]:1}")
        outcome=0
        wait "${entry%%:*}" || outcome=$?
        report "${entry#*:}" "${outcome}"
        if [[ ${outcome} -ne 0 ]]; then
            status=1
            break
        fi
    fi
done
for entry in "${running[@]}"; do
    outcome=0
    wait "${entry%%:*}" || outcome=$?
    report "${entry#*:}" "${outcome}"
    [[ ${outcome} -eq 0 ]] || status=1
done

if [[ ${status} -eq 0 ]]; then
    rm -rf "${work}"
    echo "=== no finding"
fi
exit ${status}
