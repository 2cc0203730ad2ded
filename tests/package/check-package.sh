#!/usr/bin/env bash
# Builds the Debian package from a built tree into a temporary folder and checks it without
# installing it: its control fields, the files and their modes, the programs run from the unpacked
# root (the tool creates, lists and copies to an offscreen clipboard through its helper; the desktop
# program opens a box), lintian (no errors) and AppStream's validator.
# Usage: check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A group-writable umask must not leak into the package's modes.
umask 0002
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single .deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "zembrix_${version}_${arch}.deb" ] || fail "package file named $(basename "$deb")"
echo "built $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# Control fields: the version is the product's; dpkg-shlibdeps saw the desktop program and the tool.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zembrix ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for dep in 'libc6 (>= ' libqt6widgets6 libedit2 fonts-noto-cjk; do
  [[ "$depends" == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
done

# Every member is root's; directories 0755, programs 0755, everything else 0644.
while read -r mode owner _ _ _ path _; do
  [ "$owner" = root/root ] || fail "$path belongs to $owner"
  case "$mode" in
    d*) want=drwxr-xr-x ;;
    l*) continue ;;
    *) case "$path" in
         ./usr/bin/* | ./usr/libexec/*) want=-rwxr-xr-x ;;
         *) want=-rw-r--r-- ;;
       esac ;;
  esac
  [ "$mode" = "$want" ] || fail "$path has mode $mode, expected $want"
done < <(dpkg-deb -c "$deb")

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/zembrix usr/bin/zembrix-cli usr/libexec/zembrix/zembrix-cli-clip \
         usr/share/applications/zembrix.desktop usr/share/mime/packages/zembrix.xml \
         usr/share/icons/hicolor/scalable/apps/zembrix.svg usr/share/zembrix/Readme.txt \
         usr/share/man/man1/zembrix.1.gz usr/share/man/man1/zembrix-cli.1.gz \
         usr/share/bash-completion/completions/zembrix-cli \
         usr/share/metainfo/org.example.zembrix.metainfo.xml \
         usr/share/doc/zembrix/copyright usr/share/doc/zembrix/changelog.gz; do
  [ -s "$root/$f" ] || fail "missing or empty: /$f"
done

# The browsers' manifests name the host where the package puts it (not the build's prefix); Google
# Chrome's folder under /etc/opt is not a package's to fill, and the one under /etc is a conffile.
host=/usr/libexec/zembrix/zembrix-browser-host
[ -x "$root$host" ] || fail "missing: $host"
for m in etc/chromium/native-messaging-hosts/zembrix.browser_host.json \
         usr/lib/mozilla/native-messaging-hosts/zembrix.browser_host.json; do
  named=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["path"])' "$root/$m" 2>/dev/null)
  [ "$named" = "$host" ] || fail "/$m names the host as '$named', expected $host"
done
[ ! -e "$root/etc/opt" ] || fail "the package ships files under /etc/opt"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles 2>/dev/null | grep -qx /etc/chromium/native-messaging-hosts/zembrix.browser_host.json ||
  fail "Chromium's manifest is not marked as a conffile"

# The changelog's newest entry names this version, so a new version cannot ship without one.
if [ -s "$root/usr/share/doc/zembrix/changelog.gz" ]; then
  zcat "$root/usr/share/doc/zembrix/changelog.gz" >"$work/changelog"
  logged=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
  [ "$logged" = "$version" ] || fail "the changelog's newest entry is $logged, not $version"
fi

# The programs run from the unpacked root, in a home of their own and without a display.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
cli=$root/usr/bin/zembrix-cli
box=$work/home/check.zmb
pwd_line='Pkg check 7!'
out=$("$cli" --version) || fail "zembrix-cli --version failed"
[ "$out" = "zembrix-cli $version" ] || fail "zembrix-cli --version says: $out"
if echo "$pwd_line" | "$cli" create "$box" >"$work/cli.log" 2>&1 &&
   echo "$pwd_line" | "$cli" add web "$box" --folder 4 --title 'Package check' --user pkguser --password x1 \
     >>"$work/cli.log" 2>&1 &&
   echo "$pwd_line" | "$cli" ls "$box" -R >"$work/ls.out" 2>>"$work/cli.log"; then
  grep -q 'Package check' "$work/ls.out" || fail "zembrix-cli ls does not list the new entry: $(cat "$work/ls.out")"
  # clip starts the helper the package put in libexec.
  if ! echo "$pwd_line" | "$cli" clip "$box" web:1 --field user --timeout 1 >"$work/clip.log" 2>&1; then
    fail "zembrix-cli clip failed: $(cat "$work/clip.log")"
  fi
  # The desktop program opens the box (its test driver types the password and closes the window).
  if ! echo "$pwd_line" | ZEMBRIX_TEST_DRIVER=stdin timeout 60 "$root/usr/bin/zembrix" "$box" >"$work/gui.log" 2>&1; then
    fail "zembrix did not open the box: $(cat "$work/gui.log")"
  elif ! grep -qxF "main window: Zembrix - [$box]" "$work/gui.log"; then
    fail "zembrix showed no main window for the box: $(cat "$work/gui.log")"
  fi
else
  fail "zembrix-cli could not make and list a box: $(cat "$work/cli.log")"
fi

# lintian: errors fail, warnings are shown.
if ! lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
  fail "lintian reports errors"
fi
sed 's/^/lintian: /' "$work/lintian.log"

# AppStream: the metainfo, checked with the desktop entry and icon of the same tree.
if ! appstreamcli validate-tree --no-net "$root" >"$work/appstream.log" 2>&1; then
  fail "appstreamcli validate-tree failed"
fi
sed 's/^/appstream: /' "$work/appstream.log"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package checks passed"
