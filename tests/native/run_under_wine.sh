#!/usr/bin/env bash
# Runs the Windows build of the core's unit tests under Wine in a throwaway prefix of its own.
#   run_under_wine.sh <wine64> <kv_core_tests.exe> <prefix>
set -euo pipefail
wine=$1 exe=$2 prefix=$3
[ -f "$exe" ] || { echo "missing $exe (build the x86_64 tree first)"; exit 1; }
export WINEPREFIX=$prefix WINEDEBUG=-all
unset DISPLAY
mkdir -p "$prefix"
rc=0
timeout 240 "$wine" "$exe" --gtest_color=no 2>&1 | tr -d '\r' || rc=$?
# Our own prefix only.
timeout 20 "$(dirname "$wine")/wineserver" -k 2>/dev/null || wineserver -k 2>/dev/null || true
exit "$rc"
