#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (build-fuzz) and runs each for a time budget.
#   bench/fuzz/run.sh [seconds-per-target] [target ...]
# Each target starts from its committed seeds (bench/fuzz/corpus/<target>/); what it finds goes to
# $FUZZ_WORK (default /tmp/autoextract-fuzz)/<target>/: new corpus entries in corpus/, failing
# inputs as crash-*/leak-*/timeout-*, the log in fuzz.log. FUZZ_PARALLEL=2 runs two targets at a
# time (default: one); FUZZ_FLAGS adds libFuzzer flags (say -malloc_limit_mb=8192 to let
# libarchive's 7z reader make the multi-GB allocations a damaged header asks for). Runs are niced:
# the machine is shared.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build-fuzz"
work=${FUZZ_WORK:-/tmp/autoextract-fuzz}
seconds=${1:-600}
shift || true
all_targets=(zip_central_directory rar4_links rar4_names rar_volumes name_cleaning unzip_to_folder
    archive_zip archive_7z archive_iso archive_rar deflate64)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
parallel=${FUZZ_PARALLEL:-1}

# clang and libFuzzer (libclang-rt-14-dev carries libclang_rt.fuzzer), then what the build needs.
missing=()
for p in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# FUZZ_NO_BUILD=1 runs the targets as they were last built.
if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
    CC=clang CXX=clang++ bash "$root/scripts/configure.sh" "$build" -DAUTOEXTRACT_FUZZ=ON
    nice -n 10 cmake --build "$build" -j2 --target "${targets[@]/%/_fuzz}"
fi

# A run of the whole archiver ends the process when the destination runs short of space (the
# writer stops the extraction and exits, as the program must): an input that declares a huge entry
# does that. Such a target is started again on its scratch corpus until its time is used up.
# Leaks that CI accepts (.ci/lsan.supp: libarchive 3.7.4's zstd stream in 7z) are accepted here too.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/.ci/lsan.supp:print_suppressions=0}

run_target() {
    local target=$1 dir="$work/$1"
    mkdir -p "$dir/corpus"
    : >"$dir/fuzz.log"
    local started=$SECONDS restarts=0 executions=0 coverage="" left status
    while left=$((seconds - (SECONDS - started))) && [ "$left" -gt 0 ]; do
        # -close_fd_mask=2: the archiver's problem lines stay out of the log; libFuzzer's own
        # output and the sanitizers' reports still come through.
        # The process's scratch folders go into a TMPDIR of its own: one that ended early leaves
        # them behind (the archive it was unpacking is the culprit; it stays as last-input-*).
        status=0
        rm -rf "$dir/scratch"
        mkdir -p "$dir/scratch"
        TMPDIR="$dir/scratch" nice -n 10 "$build/bin/${target}_fuzz" -max_total_time="$left" -timeout=25 -rss_limit_mb=2048 \
            -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$dir/" ${FUZZ_FLAGS:-} \
            "$dir/corpus" "$here/corpus/$target" >"$dir/last.log" 2>&1 || status=$?
        cat "$dir/last.log" >>"$dir/fuzz.log"
        local run_executions run_coverage
        run_executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/last.log" | grep -o '[0-9]*$' || true)
        [ -n "$run_executions" ] ||
            run_executions=$(grep -oE '^#[0-9]+' "$dir/last.log" | tail -1 | tr -d '#' || true)
        executions=$((executions + ${run_executions:-0}))
        run_coverage=$(grep -oE ' cov: [0-9]+' "$dir/last.log" | tail -1 | grep -o '[0-9]*$' || true)
        coverage=${run_coverage:-$coverage}
        if grep -q 'stat::number_of_executed_units' "$dir/last.log" || grep -qE '^(==[0-9]+==ERROR|SUMMARY)' "$dir/last.log"; then
            break
        fi
        restarts=$((restarts + 1))
        find "$dir/scratch" -maxdepth 2 -type f -name 'input.*' -exec cp {} "$dir/last-input-$restarts" \;
        echo "$target: the process ended early (status $status); starting again" >>"$dir/fuzz.log"
    done
    rm -rf "$dir/scratch"
    local findings
    findings=$(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    echo "$target: $executions executions in $((SECONDS - started))s, coverage ${coverage:-?} edges," \
        "$(find "$dir/corpus" -type f | wc -l) new corpus entries, $restarts restarts, $findings failing inputs ($dir)"
}

running=0
for target in "${targets[@]}"; do
    run_target "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait
