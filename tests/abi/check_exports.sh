#!/usr/bin/env bash
# Checks the shipped library's tables: exactly one export, CreateObject, and
# (for the DLL) imports from Windows system DLLs only.
set -euo pipefail
library=$1
fail() { echo "FAIL: $*"; exit 1; }
case "$library" in
  *.dll)
    dump=$(i686-w64-mingw32-objdump -p "$library")
    i686-w64-mingw32-objdump -f "$library" | grep -q 'file format pei-i386' ||
      fail "not a PE32 i386 image"
    exports=$(printf '%s\n' "$dump" |
      sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      grep -E '^\s*\[ *[0-9]+\]' | sed -E 's/^\s*\[ *[0-9]+\] //')
    [ "$exports" = "CreateObject" ] || fail "exports: ${exports:-none}"
    allowed='^(kernel32|msvcrt|advapi32|crypt32|user32|ntdll|bcrypt|ole32|shell32|api-ms-win-.*)\.dll$'
    while read -r dll; do
      lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
      [[ "$lower" =~ $allowed ]] || fail "imports non-system DLL $dll"
    done < <(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p')
    ;;
  *.so | *.so.*)
    exports=$(nm -D --defined-only "$library" | awk '{print $3}')
    [ "$exports" = "CreateObject" ] || fail "exports: ${exports:-none}"
    ;;
  *) fail "unknown library kind: $library" ;;
esac
echo "PASS: $library exports only CreateObject"
