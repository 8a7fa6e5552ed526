#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in a build tree of their own (./build-fuzz, or
# $VELTO_FUZZ_BUILD_DIR) and runs each for SECONDS (default 60), one after the other. Prints the
# executions, executions per second, coverage (cov: edges, ft: features), corpus (inputs/size) and crashes of
# each target.
#   scripts/fuzz.sh [SECONDS] [TARGET...]      e.g. scripts/fuzz.sh 600 fuzz_catalogue fuzz_m3u
# The corpus grows in build-fuzz/corpus/<target>/ (seeded from tests/fuzz/corpus/<target>/); inputs that
# crash land in build-fuzz/crashes/<target>/. Exit status 1 when any target crashed.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
all=(fuzz_catalogue fuzz_account fuzz_series_info fuzz_vod_info fuzz_m3u fuzz_srt fuzz_mask)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")
build_dir=${VELTO_FUZZ_BUILD_DIR:-build-fuzz}
if ! command -v clang++ >/dev/null; then
  echo "error: the fuzz targets need clang (apt-get install clang)" >&2
  exit 2
fi

# Warnings are not errors here: clang warns about other things than the compiler of the normal build.
env -u CI cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELTO_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null || exit 2
env -u CI cmake --build "$build_dir" --target "${targets[@]}" || exit 2

summary=()
failed=0
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  crashes="$build_dir/crashes/$target"
  log="$build_dir/logs/$target.log"
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  echo "== $target: ${seconds}s"
  # The committed seeds are read each run; what the fuzzer finds goes to the first (working) corpus.
  # -close_fd_mask=2 silences the readers' own console lines; libFuzzer keeps its output.
  # -timeout is wall-clock time: an input costs milliseconds, but a niced run on a busy machine can wait
  # for a CPU for many seconds (a 20 s limit once fired that way, inside AddressSanitizer's release of
  # freed memory). A quarantine of 64 MB still holds the memory of thousands of runs, with half the page
  # faults and RSS of the default.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1:quarantine_size_mb=64} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$build_dir/tests/fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=3072 \
    -max_len=262144 -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$crashes/" \
    "$corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1
  rc=$?
  last=$(grep -aE '^#[0-9]+' "$log" | tail -n 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$last")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  # Slow inputs are kept too (slow-unit-*), but they are no crash.
  found=$(find "$crashes" -type f ! -name 'slow-unit-*' | wc -l)
  state="ok"
  if ((rc != 0)); then
    state="CRASH (exit $rc, see $log)"
    failed=1
  fi
  summary+=("$(printf '%-18s execs %-10s exec/s %-6s cov %-6s ft %-7s corpus %-12s crash files %-3s %s' \
    "$target" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$found" "$state")")
  echo "${summary[-1]}"
done

echo
echo "Summary (${seconds}s per target):"
printf '%s\n' "${summary[@]}"
exit $failed
