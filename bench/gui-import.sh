#!/usr/bin/env bash
# The window's import (build/bin/window_import_run: the dialog's transfer code with its progress
# and stop checks, offscreen) beside `zembrix-cli import` of the same 100,000-entry export, in the
# same run: each into a fresh box under /usr/bin/time -v, BENCH_RUNS times (3) alternating. Prints
# the median wall time and the largest peak memory of each, and exits 1 when the window needs more
# than the tool's memory + 50 MiB or 1.2 times its time. BENCH_IMPORT_SIZE overrides 100,000;
# BENCH_IMPORT_FORMAT (json) chooses the export format the file is in.
set -euo pipefail
build="${1:-build}"
cli="$(realpath "$build/bin/zembrix-cli")"
win="$(realpath "$build/bin/window_import_run")"
for b in "$cli" "$win" /usr/bin/time; do
  command -v "$b" >/dev/null || { echo "missing $b (build zembrix-cli and window_import_run first)"; exit 1; }
done
n="${BENCH_IMPORT_SIZE:-100000}"
runs="${BENCH_RUNS:-3}"
format="${BENCH_IMPORT_FORMAT:-json}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/run" TMPDIR="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -m 700 "$XDG_RUNTIME_DIR"
pw="$work/password"
echo "bench-password" > "$pw"

# The same data as bench/cli-import.sh, exported by the tool.
source <(sed -n '/^make_xml() {/,/^}/p' "$(dirname "$0")/cli-vs-keepassxc.sh")
make_xml "$n" > "$work/data.xml"
"$cli" create "$work/seed.zmb" < "$pw" >/dev/null 2>&1
"$cli" import "$work/seed.zmb" "$work/data.xml" < "$pw" >/dev/null
"$cli" export "$work/seed.zmb" --format "$format" -o "$work/data.$format" < "$pw" >/dev/null 2>&1
input="$work/data.$format"

# Runs one import into a fresh box; appends "seconds kib" to the file $1.
measure() {
  local out="$1"; shift
  rm -f "$work/box.zmb"
  "$cli" create "$work/box.zmb" < "$pw" >/dev/null 2>&1
  /usr/bin/time -v -o "$work/time.txt" "$@" < "$pw" >/dev/null 2>"$work/err.txt" ||
    { echo "failed: $* $(head -c 300 "$work/err.txt")"; exit 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; t = s }
              /Maximum resident set size/ { k = $2 } END { print t, k }' "$work/time.txt" >> "$out"
}

: > "$work/cli.txt"
: > "$work/win.txt"
for ((r = 0; r < runs; r++)); do
  measure "$work/cli.txt" "$cli" import "$work/box.zmb" "$input" --format "$format"
  measure "$work/win.txt" "$win" "$work/box.zmb" "$input" "$format"
done
median() { awk '{ print $1 }' "$1" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
peak() { awk '{ if ($2 > m) m = $2 } END { printf "%.0f", m / 1024 }' "$1"; }
ct=$(median "$work/cli.txt"); wt=$(median "$work/win.txt")
cm=$(peak "$work/cli.txt"); wm=$(peak "$work/win.txt")
size=$(awk -v b="$(stat -c %s "$input")" 'BEGIN { printf "%.1f", b / 1048576 }')
printf 'import of %s entries (%s, %s MiB), median of %s runs\n' "$n" "$format" "$size" "$runs"
printf '%-8s %10s %10s\n' "" "median s" "peak MiB"
printf '%-8s %10s %10s\n' tool "$ct" "$cm"
printf '%-8s %10s %10s\n' window "$wt" "$wm"
status=0
time_ok=$(awk -v w="$wt" -v c="$ct" 'BEGIN { print (w <= 1.2 * c) ? "ok" : "MISSED" }')
mem_ok=$(( wm <= cm + 50 )) || true
printf 'time:   window %s s <= 1.2 x tool %s s: %s\n' "$wt" "$ct" "$time_ok"
printf 'memory: window %s MiB <= tool %s MiB + 50: %s\n' "$wm" "$cm" "$([ "$mem_ok" = 1 ] && echo ok || echo MISSED)"
[ "$time_ok" = ok ] || status=1
[ "$mem_ok" = 1 ] || status=1
exit $status
