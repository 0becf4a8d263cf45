#!/usr/bin/env bash
# Bad input, as a printer's IPP server must take it: a damaged JPEG or
# raster document fails that job with a clear reason and the next job
# prints; unsupported media or attribute values are refused at submission;
# a cancelled job leaves no stream on the device; a device that fails to
# write fails the job with its reason and the app keeps running.
source "$(dirname "$0")/lib.sh"

convert -size 1200x900 plasma:fractal -seed 3 -quality 92 "$WORK/good.jpg"
head -c 20000 "$WORK/good.jpg" >"$WORK/damaged.jpg"
viewjpeg=$(ls /usr/share/ghostscript/*/lib/viewjpeg.ps | head -n 1)
gs -q -dNOPAUSE -dBATCH -dNOSAFER -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
    -sOutputFile="$WORK/good.pdf" "$viewjpeg" -c "0.4 0.4 scale ($WORK/good.jpg) viewJPEG showpage"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pwgraster -r300 -dcupsColorSpace=19 -dcupsBitsPerColor=8 \
    -dFirstPage=1 -dLastPage=1 -sOutputFile="$WORK/good.pwg" "$WORK/good.pdf"
# Cut inside the page's lines, well past its header. (A header cut short is
# refused by PAPPL itself before the driver sees the page: "Job aborted.")
head -c $(($(stat -c %s "$WORK/good.pwg") / 2)) "$WORK/good.pwg" >"$WORK/damaged.pwg"

app_start app
out=$APP_SPOOL/out

last_job=0
expect_failure() { # name file format reason-pattern
    local job state
    if [[ $3 == image/pwg-raster || $3 == image/urf ]]; then
        # PAPPL reads a raster document while it arrives and waits for the
        # rest of a short one until the client gives up: ipptool gives up
        # after 5 s, and the job is the next one.
        timeout 30 ipptool -T 5 -t -f "$2" -d format="$3" -d jobname="$1" "$APP_URI" \
            "$IPPDIR/print-job.test" >/dev/null 2>&1 || true
        job=$((last_job + 1))
    else
        job=$(submit "$2" "$3" -d "jobname=$1")
    fi
    [[ -n $job ]] || fail "$1: refused at submission, but only the document is bad"
    last_job=$job
    state=$(wait_job "$job")
    echo "$1: $(echo "$state" | tr -s ' \n' ' ')"
    [[ $state == *"job-state (enum) = aborted"* ]] || fail "$1: the job did not fail"
    [[ $state =~ job-state-message\ \(textWithoutLanguage\)\ =\ .*$4 ]] ||
        fail "$1: no clear reason in job-state-message"
    [[ $state != *"$APP_SPOOL"* ]] || fail "$1: the reason names the server's files"
    # PAPPL's file device makes the (empty) file when the job starts.
    [[ -z $(output_of "$1") ]] || fail "$1: the job left an output"
}
expect_success() { # name file format
    local job
    job=$(submit "$2" "$3" -d "jobname=$1")
    [[ -n $job ]] || fail "$1: refused"
    last_job=$job
    wait_job "$job" | grep -q 'job-state (enum) = completed' || fail "$1: did not print"
    [[ -s $(output_of "$1") ]] || fail "$1: no stream"
}

expect_failure damaged-jpeg "$WORK/damaged.jpg" image/jpeg "damaged.jpg|JPEG|ends|premature|truncat"
expect_success after-jpeg "$WORK/good.jpg" image/jpeg
expect_failure damaged-raster "$WORK/damaged.pwg" image/pwg-raster "ends inside page"
expect_success after-raster "$WORK/good.pwg" image/pwg-raster
# A valid page whose header says it is 2^31 - 1 lines tall (cupsHeight, at
# byte 380 of a one-page PWG raster file): the job fails at the page's
# start, and the printer is free for the next one.
cp "$WORK/good.pwg" "$WORK/tall.pwg"
printf '\x7f\xff\xff\xff' | dd of="$WORK/tall.pwg" bs=1 seek=380 conv=notrunc status=none
expect_failure tall-raster "$WORK/tall.pwg" image/pwg-raster "larger than any sheet"
expect_success after-tall "$WORK/good.pwg" image/pwg-raster
# The same as Apple raster, what CUPS sends for a PDF: its page height (at
# byte 28, in the page's header after UNIRAST and the page count) made
# 2^31 - 1, and the next Apple raster job prints.
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=appleraster -r300 -dcupsColorSpace=19 -dcupsBitsPerColor=8 \
    -dFirstPage=1 -dLastPage=1 -sOutputFile="$WORK/good.urf" "$WORK/good.pdf"
cp "$WORK/good.urf" "$WORK/tall.urf"
printf '\x7f\xff\xff\xff' | dd of="$WORK/tall.urf" bs=1 seek=28 conv=notrunc status=none
expect_failure tall-urf "$WORK/tall.urf" image/urf "larger than any sheet"
expect_success after-tall-urf "$WORK/good.urf" image/urf
convert "$WORK/good.jpg" "$WORK/good.png"
expect_success png "$WORK/good.png" image/png
# PDF documents: cut short inside the picture (Ghostscript could draw part
# of the page, but a damaged document fails as a damaged picture does), a
# header and nothing after it, and a file that is no PDF at all (which
# Ghostscript would otherwise run as PostScript).
head -c $(($(stat -c %s "$WORK/good.pdf") / 2)) "$WORK/good.pdf" >"$WORK/damaged.pdf"
printf '%%PDF-1.4\ngarbage\n' >"$WORK/empty.pdf"
printf '%%!PS\n/Helvetica findfont 20 scalefont setfont 72 72 moveto (not a PDF) show showpage\n' >"$WORK/ps.pdf"
expect_failure damaged-pdf "$WORK/damaged.pdf" application/pdf "PDF document could not be read"
expect_failure empty-pdf "$WORK/empty.pdf" application/pdf "PDF document could not be read"
expect_failure not-pdf "$WORK/ps.pdf" application/pdf "not a PDF"
expect_success after-pdf "$WORK/good.pdf" application/pdf

# Unsupported values. PAPPL 1.3.1 checks what it knows at submission: copies
# beyond its range are refused, and a paper the printer lacks is answered
# with successful-ok-ignored-or-substituted-attributes (also with
# ipp-attribute-fidelity true) and the job prints on the ready paper. It
# does not look at the values of the driver's own attributes, or at copies
# above the model's 50: those jobs fail when they start, with the reason.
outcome=$(submit "$WORK/good.jpg" image/jpeg -d jobname=refused -d copies=1000 -d fidelity=true 2>&1 >/dev/null)
[[ $outcome == *client-error-attributes-or-values-not-supported* ]] ||
    fail "copies 1000: not refused: $outcome"
echo "copies 1000: refused at submission"
substituted=$(ipp print-job.test -v -f "$WORK/good.jpg" -d format=image/jpeg -d jobname=letter \
    -d media=na_letter_8.5x11in || true)
[[ $substituted == *successful-ok-ignored-or-substituted-attributes* ]] ||
    fail "letter paper: the client was not told of the substitution"
[[ $substituted =~ job-id\ \(integer\)\ =\ ([0-9]+) ]] && last_job=${BASH_REMATCH[1]}
wait_job "$last_job" >/dev/null
echo "letter paper: substituted, the client told"
# An orientation outside orientation-requested-supported: PAPPL substitutes
# it on Print-Job (even with fidelity) and the job prints; Validate-Job
# refuses it. "none" is advertised, and prints.
substituted=$(ipp print-job.test -v -f "$WORK/good.jpg" -d format=image/jpeg -d jobname=orient8 \
    -d orientation=8 -d fidelity=true || true)
[[ $substituted == *"successful-ok-ignored-or-substituted-attributes (Ignoring unsupported orientation-requested"* ]] ||
    fail "orientation 8: the client was not told of the substitution: $substituted"
[[ $substituted =~ job-id\ \(integer\)\ =\ ([0-9]+) ]] && last_job=${BASH_REMATCH[1]}
wait_job "$last_job" | grep -q 'job-state (enum) = completed' || fail "orientation 8: did not print"
validated=$(ipp validate-job.test -v -d format=image/jpeg -d orientation=8 || true)
[[ $validated == *client-error-attributes-or-values-not-supported* ]] ||
    fail "orientation 8: Validate-Job did not refuse it: $validated"
job=$(submit "$WORK/good.jpg" image/jpeg -d jobname=orient-none -d orientation=7)
[[ -n $job ]] || fail "orientation none: refused"
last_job=$job
wait_job "$job" | grep -q 'job-state (enum) = completed' || fail "orientation none: did not print"
echo "orientation 8: substituted on Print-Job, refused by Validate-Job; none prints"
rejected() { # name reason-pattern ipptool -d options...
    local name=$1 reason=$2 job state
    shift 2
    job=$(submit "$WORK/good.jpg" image/jpeg -d "jobname=$name" "$@")
    [[ -n $job ]] || fail "$name: refused"
    last_job=$job
    state=$(wait_job "$job")
    [[ $state == *"job-state (enum) = aborted"* && $state =~ $reason ]] ||
        fail "$name: not failed with a reason: $state"
    [[ -z $(output_of "$name") ]] || fail "$name: the job left an output"
    echo "$name: failed, \"$(echo "$state" | sed -n 's/.*job-state-message (textWithoutLanguage) = //p')\""
}
rejected bad-sharpness "zr80-sharpness extreme is not supported" -d sharpness=extreme
rejected bad-density "zr80-density vivid is not supported" -d density=vivid
rejected bad-colour-file "no colour-adjustment file no-such-file" -d color=no-such-file
rejected too-many-copies "copies must be 1 to 50" -d copies=51
# A document format the app does not list: PAPPL 1.3.1 takes it (Print-Job
# answers successful-ok) and aborts the job when it starts, and the app
# names the format in the job's message once the job has ended.
printf '%%!PS\nshowpage\n' >"$WORK/page.ps"
job=$(submit "$WORK/page.ps" application/postscript -d jobname=postscript)
[[ -n $job ]] || fail "postscript: refused at submission (PAPPL 1.3.1 took it)"
last_job=$job
for _ in $(seq 10); do
    state=$(wait_job "$job")
    [[ $state == *"document-format application/postscript is not supported"* ]] && break
    sleep 0.5
done
[[ $state == *"job-state (enum) = aborted"* &&
    $state == *"document-format application/postscript is not supported"* ]] ||
    fail "postscript: not failed with a reason naming the format: $state"
echo "postscript: failed, \"document-format application/postscript is not supported\""

# Cancelled while it renders: twelve pages at 314 dpi take long enough.
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pwgraster -r314 -dcupsColorSpace=19 -dcupsBitsPerColor=8 \
    -sPAPERSIZE=a4 -dFIXEDMEDIA -sOutputFile="$WORK/long.pwg" -c "1 1 12 { 100 div 0.5 0.5
    setrgbcolor 20 20 550 800 rectfill showpage } for"
# PAPPL answers a raster Print-Job only when the job has ended, so the job
# is cancelled from a second connection while its pages render.
timeout 60 ipptool -t -f "$WORK/long.pwg" -d format=image/pwg-raster -d jobname=cancelled \
    "$APP_URI" "$IPPDIR/print-job.test" >/dev/null 2>&1 &
STARTED_PIDS+=($!)
job=$((last_job + 1))
for _ in $(seq 100); do
    grep -q "\[Job $job\] Page 12 raster" "$APP_SPOOL/log" && break
    sleep 0.05
done
ipp cancel-job.test -d "job=$job" >/dev/null || fail "cancelled: Cancel-Job failed"
state=$(wait_job "$job")
[[ $state == *"job-state (enum) = canceled"* ]] || fail "cancelled: the job ended otherwise: $state"
sleep 1
[[ -z $(output_of cancelled) ]] || fail "cancelled: the job left an output"
ls "$APP_SPOOL"/zr80-job* >/dev/null 2>&1 && fail "cancelled: the job left files in the spool"
echo "cancelled: nothing on the device"
app_alive || fail "the printer application stopped"

# Ghostscript that stops inside a page: a stand-in gs first on the app's
# PATH passes the real one's sheets on and, as its mode file says, cuts
# them inside the second page and is then killed (die), exits 0 (cut) or
# falls silent for good without exiting (stall). The first two fail their
# job with why; the silent one holds its job until Cancel-Job, which ends
# the job and the stand-in. None leaves a file in the spool, and the next
# job prints.
realgs=$(command -v gs)
mkdir -p "$WORK/fakegs"
cat >"$WORK/fakegs/gs" <<SCRIPT
#!/usr/bin/env bash
mode=\$(cat "$WORK/fakegs/mode")
[[ \$mode == pass ]] && exec "$realgs" "\$@"
echo \$\$ >"$WORK/fakegs/pid"
"$realgs" "\$@" | head -c 40000000 # a sheet is 28.6 MB
case \$mode in
die) kill -KILL \$\$ ;;
stall) exec sleep 600 ;;
esac
SCRIPT
chmod +x "$WORK/fakegs/gs"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$WORK/two.pdf" "$WORK/good.pdf" \
    "$WORK/good.pdf"
APP_RUN=(env "PATH=$WORK/fakegs:$PATH")
app_start stops
APP_RUN=()
last_job=0
no_job_files() { # name: the spool holds no file of the app's own for the job
    ! ls "$APP_SPOOL"/zr80-job* >/dev/null 2>&1 || fail "$1: the job left files in the spool"
}
while IFS='|' read -r mode reason; do
    echo "$mode" >"$WORK/fakegs/mode"
    expect_failure "gs-$mode" "$WORK/two.pdf" application/pdf "$reason"
    no_job_files "gs-$mode"
done <<'CASES'
die|ended by signal 9 .*inside page 2
cut|output of the PDF document ends inside page 2
CASES
echo stall >"$WORK/fakegs/mode"
rm -f "$WORK/fakegs/pid"
job=$(submit "$WORK/two.pdf" application/pdf -d jobname=gs-stall)
[[ -n $job ]] || fail "gs-stall: refused"
last_job=$job
gspid=""
for _ in $(seq 300); do
    gspid=$(cat "$WORK/fakegs/pid" 2>/dev/null || true)
    [[ -n $gspid && $(cat "/proc/$gspid/comm" 2>/dev/null) == sleep ]] && break
    sleep 0.1
done
[[ -n $gspid && $(cat "/proc/$gspid/comm" 2>/dev/null) == sleep ]] ||
    fail "gs-stall: the stand-in never fell silent"
STARTED_PIDS+=("$gspid")
ipp cancel-job.test -d "job=$job" >/dev/null || fail "gs-stall: Cancel-Job failed"
state=$(wait_job "$job")
[[ $state == *"job-state (enum) = canceled"* ]] || fail "gs-stall: the job ended otherwise: $state"
kill -0 "$gspid" 2>/dev/null && fail "gs-stall: the cancelled job left Ghostscript running"
[[ -z $(output_of gs-stall) ]] || fail "gs-stall: the job left an output"
no_job_files gs-stall
echo "gs-stall: cancelled while Ghostscript was silent, Ghostscript ended"
echo pass >"$WORK/fakegs/mode"
expect_success after-gs "$WORK/two.pdf" application/pdf

# A device that cannot take the data: /dev/full as the printer.
app_start full --device file:///dev/full
last_job=0
expect_failure full-device "$WORK/good.jpg" image/jpeg "did not take"
grep -q 'printer-is-accepting-jobs (boolean) = true' <<<"$(ipp printer-state.test)" ||
    fail "full-device: the printer stopped taking jobs"
expect_failure full-again "$WORK/good.jpg" image/jpeg "did not take"
app_alive || fail "full-device: the printer application stopped"
echo PASS
