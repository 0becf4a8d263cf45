#!/usr/bin/env bash
# Raster documents of several pages: each page goes into the driver as it is
# read, with no file per page, and its stream goes to the device as it
# renders. While a six-page PWG raster job prints, the spool (sampled every
# 50 ms) holds nothing of the job but its stream, and never much more than
# a page of that on the disk; after it, nothing of the job at all. The
# stream is, byte for byte, what zr80print writes for the pages' printable
# areas cut out as PPM files, in portrait and in landscape (the cut-outs
# turned as identity.sh turns them). A PDF's pages go the same way, as
# Ghostscript renders them: a three-page PDF prints what zr80print prints
# for the areas of Ghostscript's own sheets, with nothing of it in the
# spool but its document and the stream. A job that fails part way leaves
# a printer with its whole pages before the failure, and none of the rest;
# one whose printer stops taking data fails with the printer's reason.
source "$(dirname "$0")/lib.sh"
: "${ZR80PRINT:?}" "${PWGCUT:?}"

# Two different A4 pages at the device's 314 dpi, each a PWG raster file.
viewjpeg=$(ls /usr/share/ghostscript/*/lib/viewjpeg.ps | head -n 1)
for p in a b; do
    seed=$([[ $p == a ]] && echo 27 || echo 72)
    convert -size 1600x2200 plasma:fractal -seed "$seed" -quality 92 "$WORK/$p.jpg"
    gs -q -dNOPAUSE -dBATCH -dNOSAFER -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
        -sOutputFile="$WORK/$p.pdf" "$viewjpeg" -c "0.36 0.36 scale ($WORK/$p.jpg) viewJPEG showpage"
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pwgraster -r314 -dcupsColorSpace=19 \
        -dcupsBitsPerColor=8 -sPAPERSIZE=a4 -dFIXEDMEDIA -sOutputFile="$WORK/$p.pwg" "$WORK/$p.pdf"
    # The printable area (37, 197, 2508 x 3134 dots, as in identity.sh).
    "$PWGCUT" "$WORK/$p.pwg" 37 197 2508 3134 "$WORK/$p.ppm" || fail "cutting page $p failed"
    convert "$WORK/$p.ppm" -rotate 90 "$WORK/$p-turned.ppm"
done
# document NAME PAGE...: the pages one after the other as one PWG raster
# document (the file's sync word once, then each page's header and lines).
document() {
    local out=$WORK/$1.pwg page
    shift
    head -c 4 "$WORK/$1.pwg" >"$out"
    for page in "$@"; do
        tail -c +5 "$WORK/$page.pwg" >>"$out"
    done
}
document six a b a b a b
document two b a
# A fourth page at another resolution, which fails the job when it starts.
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pwgraster -r300 -dcupsColorSpace=19 -dcupsBitsPerColor=8 \
    -sPAPERSIZE=a4 -dFIXEDMEDIA -sOutputFile="$WORK/c.pwg" "$WORK/a.pdf"
document broken a b a c

app_start app

# spool_files: the spool's files (not the device's folder out/), one a line.
spool_files() {
    find "$APP_SPOOL" -path "$APP_SPOOL/out" -prune -o -type f -printf '%P\n' 2>/dev/null | sort
}
spool_files >"$WORK/before"

# print NAME ORIENTATION PPM...: prints NAME.pwg (NAME.pdf for a name
# that ends in -pdf) through the app while sampling the spool, then compares
# its stream with zr80print's of the PPMs.
print() {
    local name=$1 orientation=$2 job watcher document=$WORK/$1.pwg format=image/pwg-raster
    [[ $name == *-pdf ]] && document=$WORK/$name.pdf format=application/pdf
    shift 2
    local ppms=("$@")
    local stop=$WORK/$name.stop seen=$WORK/$name.seen
    : >"$seen"
    : >"$seen.kb"
    (
        for _ in $(seq 2400); do # 120 s at most
            [[ -e $stop ]] && break
            spool_files >>"$seen"
            # The space the spool's files take on the disk, in KiB.
            find "$APP_SPOOL" -path "$APP_SPOOL/out" -prune -o -type f -printf '%b\n' 2>/dev/null |
                awk '{ s += $1 } END { print int(s / 2) }' >>"$seen.kb"
            sleep 0.05
        done
    ) &
    watcher=$!
    STARTED_PIDS+=("$watcher")
    local ipp=(-d "jobname=$name" -d resolution=314dpi)
    [[ $orientation == landscape ]] && ipp+=(-d orientation=4)
    job=$(submit "$document" "$format" "${ipp[@]}")
    [[ -n $job ]] || fail "$name: the app refused the job"
    wait_job "$job" | grep -q 'job-state (enum) = completed' || fail "$name: the job did not complete"
    touch "$stop"
    wait "$watcher" || true

    # While it printed: the files there before, PAPPL's own state and the
    # job's (its attributes, its document if there is one), the app's record
    # of job ids (and its next version, renamed over it), and the job's
    # stream (under its temporary name while it renders): of a PDF, not
    # even what Ghostscript says.
    local others own
    own=$(printf 'p[0-9]{5}j%09d-' "$job")
    others=$(sort -u "$seen" | comm -23 - "$WORK/before" |
        grep -Ev "^(zr80-printer-app\.state|last-job-id(\.new)?|$own.*|zr80-job$job\.zr80|\.zr80print-[^/]+)$" || true)
    [[ -z $others ]] || fail "$name: the spool held files of the job besides its stream: $others"
    grep -qE "^(zr80-job$job\.zr80|\.zr80print-[^/]+)$" "$seen" ||
        fail "$name: the sampling never saw the job printing (its stream), so it proves nothing"
    # One A4 page of the stream is 23036 KiB; the whole six would be 138216.
    local most
    most=$(sort -n "$seen.kb" | tail -n 1)
    ((most < 23036 * 3 / 2)) || fail "$name: the spool took $most KiB while the job printed"
    # After it: nothing of the job but what PAPPL keeps of it (its
    # attributes, while the job is in the history).
    others=$(spool_files | comm -23 - "$WORK/before" |
        grep -Ev "^(zr80-printer-app\.state|last-job-id(\.new)?|$own.*\.ipp)$" || true)
    [[ -z $others ]] || fail "$name: the job left files in the spool: $others"

    "$ZR80PRINT" --paper a4 --orientation "$orientation" --image-dpi 314 "${ppms[@]}" \
        -o "$WORK/$name.zr80" || fail "$name: zr80print failed"
    cmp "$(output_of "$name")" "$WORK/$name.zr80" ||
        fail "$name: the app's stream differs from zr80print's of the same pages"
    echo "$name: ${#ppms[@]} pages, identical ($(stat -c %s "$WORK/$name.zr80") bytes)," \
        "$(sort -u "$seen" | wc -l) spool names seen in $(grep -c . "$seen") entries," \
        "the spool at most $most KiB on the disk"
}
pages=()
for p in a b a b a b; do pages+=("$WORK/$p.ppm"); done
print six portrait "${pages[@]}"
print two landscape "$WORK/b-turned.ppm" "$WORK/a-turned.ppm"

# Three PDF pages, and the areas of the sheets Ghostscript renders of them
# as the app has it render them (A4 at 314 dpi: a 2596 x 3671-dot sheet).
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o "$WORK/three-pdf.pdf" \
    "$WORK/a.pdf" "$WORK/b.pdf" "$WORK/a.pdf"
gs -q -dSAFER -dBATCH -dNOPAUSE -dNOPROMPT -dPDFSTOPONERROR -sDEVICE=ppmraw -r314x314 \
    -g2596x3671 -dFIXEDMEDIA -dPDFFitPage -dTextAlphaBits=4 -dGraphicsAlphaBits=4 \
    -sOutputFile="$WORK/sheet%d.ppm" -f "$WORK/three-pdf.pdf"
pages=()
for n in 1 2 3; do
    convert "$WORK/sheet$n.ppm" -crop 2508x3134+37+197 +repage "$WORK/sheet$n-area.ppm"
    pages+=("$WORK/sheet$n-area.ppm")
done
print three-pdf portrait "${pages[@]}"

# A printer that takes bytes as they come, as a USB printer does (a file as
# the device, not the folder of one file per job): the job that fails at
# its fourth page has given it the first three pages whole, and nothing else.
kill -TERM "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
: >"$WORK/printer.bin"
app_start printer --device "file://$WORK/printer.bin"
job=$(submit "$WORK/broken.pwg" image/pwg-raster -d jobname=broken -d resolution=314dpi)
[[ -n $job ]] || fail "broken: the app refused the job"
state=$(wait_job "$job")
[[ $state == *"job-state (enum) = aborted"* ]] || fail "broken: the job did not fail: $state"
"$ZR80PRINT" --paper a4 --orientation portrait --image-dpi 314 "$WORK/a.ppm" "$WORK/b.ppm" \
    "$WORK/a.ppm" -o "$WORK/broken.zr80" || fail "broken: zr80print failed"
cmp "$WORK/printer.bin" "$WORK/broken.zr80" ||
    fail "broken: the printer did not get exactly the three whole pages before the failure"
echo "broken: failed at page 4 ($(sed -n 's/.*job-state-message (textWithoutLanguage) = //p' <<<"$state")), the printer has pages 1 to 3 whole"

# A printer that stops taking data (/dev/full) fails the raster job with
# the device's reason while its pages are still coming; the app goes on.
kill -TERM "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
app_start full --device file:///dev/full
job=$(submit "$WORK/six.pwg" image/pwg-raster -d jobname=full -d resolution=314dpi)
[[ -n $job ]] || fail "full: the app refused the job"
full=$(wait_job "$job")
[[ $full == *"job-state (enum) = aborted"* && $full == *"did not take the job's data"* ]] ||
    fail "full: the job did not fail with the device's reason: $full"
app_alive || fail "full: the printer application stopped"
echo "full: $(sed -n 's/.*job-state-message (textWithoutLanguage) = //p' <<<"$full")"
echo PASS
