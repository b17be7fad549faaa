#!/usr/bin/env bash
# Checks a DLL's VERSIONINFO: file and product version strings equal the
# project version, and a description is there.
set -euo pipefail
dll=$1
version=$2
fail() { echo "FAIL: $dll: $*"; exit 1; }
# The resource's strings are UTF-16LE: key and value follow each other.
texts=$(strings -el "$dll")
value_of() { printf '%s\n' "$texts" | grep -A1 -x "$1" | sed -n 2p; }
[ "$(value_of FileVersion)" = "$version" ] || fail "FileVersion is '$(value_of FileVersion)'"
[ "$(value_of ProductVersion)" = "$version" ] || fail "ProductVersion is '$(value_of ProductVersion)'"
[ -n "$(value_of FileDescription)" ] || fail "no FileDescription"
echo "PASS: $dll: version $version, $(value_of FileDescription)"
