#!/usr/bin/env bash
# Runs the x86 tree's crossing program against the x64 tree's DEVMODEs, in
# the x86 tree's prefix (wine-run finds it from the program's path), and
# waits for that prefix's server so nothing is left running.
# Usage: run-x86.sh WINE-RUN X86-PROGRAM X64-FOLDER
set -u
wine_run=$1 program=$2 from=$3
[[ -f $program ]] || { echo "run-x86.sh: no x86 program at $program (build and test the windows tree first)" >&2; exit 1; }
ZR80_DEVMODE_FROM=$from "$wine_run" "$program"
rc=$?
(cd "$(dirname -- "$program")" && "$wine_run" --shutdown)
exit $rc
