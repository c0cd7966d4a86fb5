#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is
# missing; nothing that would remove another package (apt stops instead).
# libboost-dev is the board's web stack (Boost.Beast and Boost.Asio, header
# only); chromium and its font run the tests of the board's page.
# systemd (for systemd-analyze, which checks the sample units) is installed
# where it can be; where it cannot, that one test says it is skipped.
# With --pictures: what `make pictures` needs (ansilove, xterm under Xvfb,
# ImageMagick, pyte), nothing the build or the tests use. With --coverage:
# what scripts/soak-coverage.sh needs (gcovr).
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev libncurses-dev libvterm-dev tmux telnet socat python3-pyte putty-tools man-db binutils tzdata
          libboost-dev chromium fonts-dejavu-core)
optional=(systemd)
if [ "${1-}" = --pictures ]; then
  packages=(ansilove xterm xvfb imagemagick fonts-dejavu-core python3 python3-pyte)
  optional=()
fi
if [ "${1-}" = --coverage ]; then
  packages=(gcovr)
  optional=()
fi
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
missingOptional=()
for p in "${optional[@]}"; do installed "$p" || missingOptional+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#missingOptional[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get install -y -qq --no-remove "${missing[@]}"
fi
for p in "${missingOptional[@]}"; do
  $sudo apt-get install -y -qq --no-remove "$p" || echo "could not install $p; the tests that need it are skipped"
done
