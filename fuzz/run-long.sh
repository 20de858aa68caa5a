#!/usr/bin/env bash
# fuzz/run-long.sh: long fuzzing runs outside CI, one target at a time at the
# lowest priority, so that the machine stays usable for other work.
#
#   fuzz/run-long.sh [--cpu-minutes N] [--timeout S] [--work DIR] [--build DIR] [--no-merge] [TARGET...]
#
#   --cpu-minutes N  CPU time for all targets together (default 60), shared
#                    equally; a target is stopped (SIGINT, so that libFuzzer
#                    prints its statistics) when its share of CPU time is used.
#   --timeout S      an input running longer than S seconds (wall time) is a
#                    finding (default 10; more on a busy machine, where the
#                    lowest priority gets little of the processor).
#   --work DIR       where the grown corpora, the logs and the findings go
#                    (default ${XDG_CACHE_HOME:-$HOME/.cache}/pixmira-fuzz);
#                    keep it outside the repository.
#   --build DIR      the fuzz build (default build-fuzz/ of the repository;
#                    configured and built when missing).
#   --no-merge       leave the committed corpora as they are.
#   TARGET...        only these targets (names as in fuzz/targets.txt of the
#                    build); all of them by default.
#
# Each target reads its committed corpus (fuzz/<area>/corpus...) and grows a
# corpus of its own under DIR/<target>/corpus. A crash, a time-out or an
# out-of-memory input is kept under DIR/<target>/findings and the target is
# started again on its grown corpus (at most 5 times) until its time is used.
# Afterwards libFuzzer's -merge=1 adds to the committed corpus only the
# inputs (of at most 4 KB) that reach code edges the committed corpus does
# not (edges only, not hit counts: a few dozen files rather than hundreds).
# Findings are never added by this script: fix the fault, then copy the
# input into the corpus so that the replay tests keep it.
#
# At the end it prints, per target: CPU time, executions, coverage (libFuzzer's
# cov: edges and ft: features) and the number of findings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cpu_minutes=60
timeout=10
work=${XDG_CACHE_HOME:-$HOME/.cache}/pixmira-fuzz
build=$top/build-fuzz
merge=1
wanted=()
while [ $# -gt 0 ]; do
  case $1 in
    --cpu-minutes) cpu_minutes=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --no-merge) merge=0; shift ;;
    -h|--help) sed -n '2,32p' "$0"; exit 0 ;;
    -*) echo "run-long.sh: unknown option $1" >&2; exit 2 ;;
    *) wanted+=("$1"); shift ;;
  esac
done
case $work in
  "$top"|"$top"/*) echo "run-long.sh: the work folder must be outside the repository" >&2; exit 2 ;;
esac

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIXMIRA_FUZZ_BUILD=ON
fi
nice -n 19 cmake --build "$build"
list=$build/fuzz/targets.txt
[ -f "$list" ] || { echo "run-long.sh: no $list in the fuzz build" >&2; exit 1; }

# name|binary|corpus lines of the targets to run.
targets=()
while IFS='|' read -r name binary corpus; do
  [ -n "$name" ] || continue
  if [ ${#wanted[@]} -gt 0 ]; then
    keep=0
    for w in "${wanted[@]}"; do [ "$w" = "$name" ] && keep=1; done
    [ $keep = 1 ] || continue
  fi
  targets+=("$name|$binary|$corpus")
done < "$list"
[ ${#targets[@]} -gt 0 ] || { echo "run-long.sh: no targets to run" >&2; exit 1; }

share=$(( cpu_minutes * 60 / ${#targets[@]} )) # CPU seconds per target
ticks=$(getconf CLK_TCK)
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$work"

# CPU seconds used so far by a process (user and system time).
cpu_of() {
  local fields
  read -r -a fields < <(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
  echo $(( (fields[11] + fields[12]) / ticks ))
}

summary=$work/summary-$(date +%Y%m%d-%H%M%S).txt
printf '%-24s %8s %14s %8s %8s %8s\n' target cpu_s executions cov ft findings > "$summary"

for entry in "${targets[@]}"; do
  IFS='|' read -r name binary corpus <<< "$entry"
  dir=$work/$name
  mkdir -p "$dir/corpus" "$dir/findings" "$dir/logs"
  used=0 executions=0 cov=- ft=- runs=0
  echo "== $name: $share CPU seconds"
  while [ $used -lt $share ] && [ $runs -lt 6 ]; do
    runs=$((runs + 1))
    log=$dir/logs/run-$(date +%Y%m%d-%H%M%S)-$runs.log
    seeds=()
    [ -d "$corpus" ] && seeds+=("$corpus")
    nice -n 19 "$binary" "$dir/corpus" "${seeds[@]}" -timeout="$timeout" -report_slow_units="$timeout" -rss_limit_mb=2048 \
      -artifact_prefix="$dir/findings/" -print_final_stats=1 > "$log" 2>&1 &
    pid=$!
    start=$used now=0
    while kill -0 $pid 2>/dev/null; do
      sleep 2
      polled=$(cpu_of $pid)
      [ "$polled" -gt "$now" ] && now=$polled
      if [ $((start + now)) -ge $share ]; then
        kill -INT $pid 2>/dev/null || true
        break
      fi
    done
    wait $pid || true
    used=$((start + now))
    runs_exec=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    executions=$((executions + ${runs_exec:-0}))
    line=$(grep -E '^#[0-9]+.*cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
    if [ -n "$line" ]; then
      cov=$(sed -E 's/.*cov: ([0-9]+).*/\1/' <<< "$line")
      ft=$(sed -E 's/.*ft: ([0-9]+).*/\1/' <<< "$line")
    fi
    if grep -qE 'ERROR: libFuzzer|SUMMARY: (Address|UndefinedBehavior)Sanitizer|==[0-9]+==ERROR' "$log"; then
      echo "   finding in run $runs, see $log"
    fi
  done
  findings=$(find "$dir/findings" -type f | wc -l)
  printf '%-24s %8d %14d %8s %8s %8d\n' "$name" "$used" "$executions" "$cov" "$ft" "$findings" >> "$summary"

  if [ $merge = 1 ] && [ -d "$corpus" ]; then
    # Only inputs that add coverage to the committed corpus, and small ones.
    # (An input that times out here is a finding too, kept with the others.)
    nice -n 19 "$binary" -merge=1 -use_counters=0 -max_len=4096 -timeout="$timeout" -rss_limit_mb=2048 \
      -artifact_prefix="$dir/findings/merge-" "$corpus" "$dir/corpus" > "$dir/logs/merge.log" 2>&1 ||
      echo "   merge failed, see $dir/logs/merge.log"
  fi
done

echo
cat "$summary"
echo "(findings under $work/<target>/findings)"
