#!/usr/bin/env bash
# Fails unless a Windows program imports only the DLLs named (in any case): a program copied alone
# to another Windows machine can count on those, and on nothing else (no libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll, zlib1.dll).
#
#   tests/windows/check_imports.sh OBJDUMP PROGRAM.exe DLL...
set -euo pipefail

objdump=$1
program=$2
shift 2
allowed=" $(printf '%s ' "$@" | tr '[:upper:]' '[:lower:]')"

imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
if [ -z "$imports" ]; then
  echo "check_imports: no import table found in $program" >&2
  exit 1
fi
status=0
for dll in $imports; do
  case "$allowed" in
    *" $dll "*) echo "imports $dll" ;;
    *)
      echo "check_imports: $program imports $dll, which Windows does not bring" >&2
      status=1
      ;;
  esac
done
exit $status
