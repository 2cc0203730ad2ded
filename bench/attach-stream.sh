#!/usr/bin/env bash
# Attachments of 10 MB, 200 MB and 1 GB, incompressible and compressible: time and peak memory of
# zembrix-cli attach add, attach get, export (json) and compact, beside the ceiling measured in
# the same run (deflate at the box's level plus Blowfish over the same bytes, one core). Targets:
# within 1.3 x of the ceiling, and peak memory at most 64 MiB above the tool's idle figure.
# Usage: bench/attach-stream.sh [BUILD] [SIZES_MB...]   (default sizes: 10 200 1024)
set -euo pipefail
BUILD=${1:-build}
shift || true
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(10 200 1024)
CLI=$(realpath "$BUILD/bin/zembrix-cli")
CEILING=$(realpath "$BUILD/bin/attach_ceiling")
WORK=$(mktemp -d -p "${BENCH_DIR:-/var/tmp}")
trap 'rm -rf "$WORK"' EXIT
export XDG_RUNTIME_DIR=$WORK/run TMPDIR=$WORK
mkdir -m 700 "$WORK/run"
cd "$WORK"
PW=bench-pw

# Seconds and peak KiB of one command, from /usr/bin/time -v.
measure() { # NAME COMMAND...
  local name=$1
  shift
  /usr/bin/time -v -o "time-$name.txt" "$@" > /dev/null
  python3 - "time-$name.txt" <<'PY'
import re, sys
t = open(sys.argv[1]).read()
m = re.search(r"Elapsed.*: (?:(\d+):)?(\d+):([\d.]+)", t)
secs = int(m.group(1) or 0) * 3600 + int(m.group(2)) * 60 + float(m.group(3))
kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", t).group(1))
print("%.3f %d" % (secs, kb))
PY
}

# Files: random bytes, and log-like text (deflate takes it to about a fifth).
make_file() { # KIND MB
  python3 - "$1" "$2" "$1-$2.bin" <<'PY'
import os, random, sys
kind, mb, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rnd = random.Random(7)
with open(path, "wb") as f:
    if kind == "random":
        for _ in range(mb):
            f.write(rnd.randbytes(1 << 20))
    else:
        words = ["open", "read", "write", "close", "user", "session", "error", "ok", "retry", "cache"]
        block = "".join("%08d %s %s id=%d value=%x\n" % (i, rnd.choice(words), rnd.choice(words), rnd.randrange(10**6), rnd.getrandbits(32))
                        for i in range(90000)).encode()[: 4 << 20]
        for _ in range(mb // 4):
            f.write(block)
        f.write(block[: (mb % 4) << 20])
PY
}

printf '%s\n' "$PW" | "$CLI" create box.zmb > /dev/null
printf '%s\n' "$PW" | "$CLI" add note box.zmb --folder "<通用数据>" --title holder > /dev/null
cp box.zmb empty.zmb
IDLE=$(measure idle bash -c 'printf "%s\n" "$0" | "$1" info box.zmb' "$PW" "$CLI" | cut -d' ' -f2)
echo "idle: zembrix-cli info on the empty box, peak $((IDLE / 1024)) MiB"
printf '%-22s %-8s %9s %9s %7s %11s\n' "attachment" "step" "seconds" "ceiling" "ratio" "peak-idle"
status=0
for MB in "${SIZES[@]}"; do
  for KIND in random text; do
    make_file "$KIND" "$MB"
    FILE=$KIND-$MB.bin
    read -r DEFL BF STORED < <("$CEILING" "$FILE" | awk '{print $2, $4, $6}')
    CEIL=$(python3 -c "print('%.3f' % ($DEFL + $BF))")
    cp empty.zmb box.zmb
    report() { # STEP SECONDS KIB [CEILING]
      local ratio="-" ceil="${4:--}"
      [ "$ceil" != "-" ] && ratio=$(python3 -c "print('%.2f' % ($2 / $ceil))")
      local extra=$((($3 - IDLE) / 1024))
      printf '%-22s %-8s %9s %9s %7s %8s MiB\n' "$MB MB $KIND" "$1" "$2" "$ceil" "$ratio" "$extra"
      if [ "$extra" -gt 64 ]; then status=1; fi
      if [ "$ratio" != "-" ] && python3 -c "import sys; sys.exit(0 if $2 / $ceil > 1.3 else 1)"; then status=1; fi
    }
    read -r S K < <(measure add bash -c 'printf "%s\n" "$0" | "$1" attach add box.zmb holder "$2"' "$PW" "$CLI" "$FILE")
    report add "$S" "$K" "$CEIL"
    ID=$(printf '%s\n' "$PW" | "$CLI" attach ls box.zmb holder --json | python3 -c 'import json,sys; print(json.load(sys.stdin)[-1]["id"])')
    read -r S K < <(measure get bash -c 'printf "%s\n" "$0" | "$1" attach get box.zmb "$2" -o out.bin --force' "$PW" "$CLI" "$ID")
    report get "$S" "$K" "$CEIL"
    cmp -s out.bin "$FILE" || { echo "attach get gave other bytes"; status=1; }
    rm -f out.bin
    read -r S K < <(measure export bash -c 'printf "%s\n" "$0" | "$1" export box.zmb -o out.json --force' "$PW" "$CLI")
    report export "$S" "$K" "$CEIL"
    rm -f out.json
    read -r S K < <(measure compact bash -c 'printf "%s\n" "$0" | "$1" compact box.zmb' "$PW" "$CLI")
    report compact "$S" "$K" "$CEIL"
    echo "  ceiling of $MB MB $KIND: deflate $DEFL s + Blowfish $BF s over $STORED stored bytes"
    rm -f "$FILE"
  done
done
exit $status
