#!/usr/bin/env bash
# Builds the program and writes a PNG of every window, empty, filled and (the entry editors of a
# read-only box) view-only, at 100% and 150%
# scaling into <build>/screenshots/100 and <build>/screenshots/150 (offscreen, real fonts); also the tools'
# windows (the password health report, the check and repair reports of a damaged box), the
# one-time password's states in the editors, its 设置… dialog and its QR code, and the entry list
# with its column of one-time codes (at a fixed time) and the header's menu of columns; merging: the
# offer of a conflict copy found beside the box, the choice of copies and ancestor, the preview and the report;
# the windows that ask about a browser (pairing, a site's first request) and the options' browser page.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"

make --no-print-directory configure BUILD_DIR="$BUILD_DIR"
cmake --build "$BUILD_DIR" -j "$(nproc)" --target zmb_screenshots

for scale in 100:1 150:1.5; do
  out="$BUILD_DIR/screenshots/${scale%%:*}"
  rm -rf "$out"
  QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR="${scale#*:}" \
    "$BUILD_DIR/bin/zmb_screenshots" "$out" 2> >(grep -v 'This plugin does not support' >&2)
done
