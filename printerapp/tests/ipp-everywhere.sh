#!/usr/bin/env bash
# CUPS's own IPP Everywhere test file against the printer application, once
# with a JPEG and once with a PWG raster document, each against a fresh app.
# Passing: ipptool's summary says 0 failed, and the run with -I (which goes
# on past failures) fails no test but the one PAPPL 1.3.1 fails for every
# printer application: "Print-Job with job-hold-until", where PAPPL answers
# pending-held without job-state-reasons.
source "$(dirname "$0")/lib.sh"

samples=$WORK/samples
timeout 300 "$(dirname "$0")/make-ipptool-samples.sh" "$samples" >"$WORK/samples.log" 2>&1 ||
    { cat "$WORK/samples.log" >&2; fail "making the sample documents failed"; }

known_pappl_failure="Print-Job with job-hold-until"
run() { # name document
    local name=$1 document=$2 out
    for mode in plain ignore; do
        app_start "$name-$mode"
        local flags=(-V 2.0 -t -f "$document")
        [[ $mode == ignore ]] && flags+=(-I)
        out=$WORK/$name-$mode.txt
        (cd "$samples" && timeout 600 ipptool "${flags[@]}" "$APP_URI" ipp-everywhere.test) \
            >"$out" 2>&1 || true
        local summary
        summary=$(grep '^Summary:' "$out" | tail -n 1)
        echo "$name ($mode): $summary"
        [[ $summary =~ ,\ 0\ failed ]] || { cat "$out"; fail "$name: ipptool reports failures"; }
        [[ $summary =~ ([0-9]+)\ passed ]] && ((BASH_REMATCH[1] > 0)) ||
            fail "$name: no test passed"
        if [[ $mode == ignore ]]; then
            local failures
            failures=$(grep -E '\[FAIL\]' "$out" | sed -E 's/ +\[FAIL\]//; s/^ +//' | sort -u)
            [[ -z $failures || $failures == "$known_pappl_failure" ]] ||
                { cat "$out"; fail "$name: tests failed beyond PAPPL's own: $failures"; }
        fi
        app_alive || fail "$name: the printer application stopped"
        kill -TERM "$APP_PID"
        wait "$APP_PID" || fail "$name: the printer application did not stop cleanly"
    done
}
run jpeg color.jpg
run pwg pwg-raster-samples-300dpi/srgb-8/color.jpg-4x6-srgb-8-300dpi.pwg
echo "PASS"
