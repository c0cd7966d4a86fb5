#!/bin/sh
# The install rule as a sysop runs it: a stripped program beside its screen
# files, the samples, and a manual page that man renders without a warning.
# Usage: install_test.sh <build directory>
set -eu
build=$1
prefix=$(mktemp -d /tmp/vorn-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
fail() { echo "install: $*" >&2; exit 1; }
[ -x "$prefix/vornsign" ] || fail "no program"
for screen in VORN.ANS VORN1.1 Sign.Ans Listing.ans INFO1.ans; do
  [ -f "$prefix/$screen" ] || fail "no screen file $screen"
done
for sample in dropfiles/DOOR.SYS dropfiles/stdio/DOOR32.SYS dropfiles/socket/DOOR32.SYS dropfiles/PCBOARD.SYS \
              dropfiles/LINES.md enigma/vornsign-door32.hjson systemd/vornsign.socket systemd/vornsign@.service \
              synchronet/README.md synchronet/stdio/DOOR32.SYS synchronet/socket/DOOR32.SYS synchronet/DOOR.SYS; do
  [ -f "$prefix/examples/$sample" ] || fail "no example $sample"
done
[ -x "$prefix/examples/systemd/vornsign-call" ] || fail "the systemd wrapper is not executable"
readelf -S "$prefix/vornsign" | grep -q '\.symtab' && fail "the program is not stripped"
readelf -S "$prefix/vornsign" | grep -q '\.debug_' && fail "the program keeps debug sections"
page="$prefix/share/man/man1/vornsign.1"
[ -f "$page" ] || fail "no manual page"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns: $warnings"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'VORN_LOG' || fail "the page does not render"
"$prefix/vornsign" --version | grep -q '^vornsign ' || fail "--version"
echo "install: stripped program, screen files, samples and manual page in place"
