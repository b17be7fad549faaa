#!/usr/bin/env bash
# Checks that the shipped library holds none of the testing libraries: no
# function that they define, and none of the test seam's names.
#   check_no_testing_symbols.sh <library> <testing archive>...
set -euo pipefail
library=$1
shift
fail() { echo "FAIL: $*"; exit 1; }
case "$library" in
  *.dll) nm=i686-w64-mingw32-nm ;;
  *) nm=nm ;;
esac
# Demangled names, one a line, without address and kind.
names() { "$nm" -C "$@" 2>/dev/null | sed -nE 's/^[0-9a-fA-F ]* ([A-Za-z]) (.*)$/\1 \2/p'; }

shipped=$(names "$library" | cut -d' ' -f2-)
[ -n "$shipped" ] || fail "no symbol table in $library"
# What the testing libraries define themselves (not what they only inline).
testing=$(names --defined-only "$@" | sed -n 's/^T //p' | sort -u)
[ -n "$testing" ] || fail "no function in the testing libraries"
found=$(grep -Fxf <(printf '%s\n' "$testing") <<<"$shipped" || true)
[ -z "$found" ] || fail "the testing libraries' functions shipped:
$found"
seam='seam::(Arm|Seen|CrashAtChange|CountChanges|ChangesSeen|RecordCalls|RecordedCalls|FreezeClock|ReportFileSize|HideLoadedModule|Restore)\(|syscalls::(Decide|EndProcessNow|CheckedCalls|Checked<)|ForTesting|memory_fs::'
found=$(grep -E "$seam" <<<"$shipped" || true)
[ -z "$found" ] || fail "test seam names shipped:
$found"
echo "PASS: $library holds no testing symbol"
