#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# apt-get runs only when something on the list is missing, so repeated runs cost nothing.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config
  # core libraries
  zlib1g-dev libdeflate-dev libicu-dev
  # desktop program
  qt6-base-dev qt6-svg-dev libgl-dev fonts-noto-cjk shared-mime-info xdg-utils qt6-translations-l10n
  # command-line tool (libsodium enciphers the attachments an import keeps on disk meanwhile)
  libcli11-dev nlohmann-json3-dev libpugixml-dev libexpat1-dev libcsv-dev libedit-dev libsodium-dev
  # tests, sanitizers, fuzzing
  libgtest-dev libgmock-dev clang libclang-rt-14-dev git
  # benchmarks and interop peers
  libbenchmark-dev hyperfine openssl keepassxc
  # password strength
  libzxcvbn-dev
  # one-time codes: computing them, showing and reading QR codes
  liboath-dev libqrencode-dev libzbar-dev
  # the Debian package: building it (dpkg-shlibdeps needs file) and checking it
  dpkg-dev file lintian appstream
  # the browser link's end-to-end test: headless Chromium driven by Selenium, the desktop stand-in's box
  chromium chromium-driver python3-selenium python3-nacl
  # browser link: the box construction (libsodium-dev above) and the Public Suffix List
  libpsl-dev publicsuffix
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
