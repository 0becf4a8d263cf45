#!/usr/bin/env bash
# Through a real CUPS: a private cupsd (its own configuration in a temporary
# folder, a loopback port) with a queue made by lpadmin -m everywhere on the
# printer application. The queue's PPD must leave copies to the printer,
# send PDF as PDF and default to 314 dpi; lp -n 2 of a JPEG, a PNG and a PDF
# page must each give, on the app's file device, the stream zr80print makes
# with two copies (the driver's rule), the PDF's page at 314 dpi dot for
# dot; a density default set on the app must reach a job CUPS sends without
# one. cupsd drops to the lp user for its filters, so the test runs as root.
source "$(dirname "$0")/lib.sh"
: "${ZR80DECODE:?}"
[[ $(id -u) == 0 ]] || fail "a private cupsd needs root (it runs its filters as lp)"
login_sandbox # the printer's defaults are a change: the admin group's login

app_start app --log-level debug
out=$APP_SPOOL/out

cups_start
cups_queue "$APP_URI"
cups=$CUPS_DIR

# What the queue's PPD says decides what CUPS 2.4 sends: copies only when
# cupsManualCopies is not True (it is whenever the printer lists no PDF),
# PDF passed on as PDF, the default quality at the first urf-supported
# resolution.
ppd=$WORK/zr80.ppd
! grep -q '^\*cupsManualCopies: True' "$ppd" || fail "the PPD leaves copies to CUPS"
grep -q '^\*cupsFilter2: "application/vnd.cups-pdf application/pdf ' "$ppd" || fail "the PPD sends no PDF"
grep -q '^\*DefaultResolution: 314dpi' "$ppd" &&
    grep -q '^\*cupsPrintQuality Normal: "<</HWResolution\[314 314\]>>setpagedevice"' "$ppd" ||
    fail "the PPD's default quality is not 314 dpi"
echo "PPD: copies to the printer, PDF as PDF, Normal at 314 dpi"

# A landscape photograph (also as PNG), and a PDF page made by Ghostscript.
convert -size 1800x1200 plasma:fractal -seed 7 -quality 92 "$WORK/photo.jpg"
convert "$WORK/photo.jpg" "$WORK/photo.png"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
    -sOutputFile="$WORK/page.pdf" -c "0.2 0.5 0.8 setrgbcolor 50 50 495 742 rectfill
    1 setgray /Helvetica findfont 40 scalefont setfont 80 700 moveto (ZR8000D) show showpage"

# A photograph on Letter Long arrives as the JPEG it is and prints exactly
# as zr80print prints it, the picture turned onto the portrait page.
lp_job photo "$WORK/photo.jpg" -o media=na_legal_8.5x14in
"$ZR80PRINT" --paper letter-long "$WORK/photo.jpg" -o "$WORK/photo-zr80print.zr80" 2>/dev/null ||
    fail "zr80print failed on the photo"
cmp "$(output_of photo)" "$WORK/photo-zr80print.zr80" ||
    fail "photo: the stream differs from zr80print's for the same picture and paper"
expect photo "Letter Long" false 1 1
echo "photo: Letter Long, one page, equal to zr80print's stream"

# Pictures through CUPS with lp's copies, orientation and scaling: each
# stream is the one zr80print writes with the same settings, so the copies
# are the driver's (A4: one page the printer repeats; Letter Long: the
# page repeated by the driver) and the picture lies as asked.
# title file paper lp-options | zr80print options | paper rotated copies pages
while IFS='|' read -r title file paper lpopts printopts want; do
    read -r -a lpopts <<<"$lpopts"
    read -r -a printopts <<<"$printopts"
    read -r wpaper wrotated wcopies wpages <<<"$want"
    wpaper=${wpaper/_/ }
    lp_job "$title" "$WORK/$file" -o "media=$paper" "${lpopts[@]}"
    "$ZR80PRINT" "${printopts[@]}" "$WORK/$file" -o "$WORK/$title-zr80print.zr80" 2>/dev/null ||
        fail "$title: zr80print failed"
    cmp "$(output_of "$title")" "$WORK/$title-zr80print.zr80" ||
        { tail -n 60 "$cups/logs/error_log"; fail "$title: the stream differs from zr80print ${printopts[*]}"; }
    expect "$title" "$wpaper" "$wrotated" "$wcopies" "$wpages"
    echo "$title: $wpages page(s) of $wcopies, rotated $wrotated, equal to zr80print ${printopts[*]}"
done <<'CASES'
jpeg-copies|photo.jpg|iso_a4_210x297mm|-n 2|--paper a4 --copies 2|A4 false 2 1
png-copies|photo.png|na_legal_8.5x14in|-n 2|--paper letter-long --copies 2|Letter_Long false 1 2
CASES

# A PDF page, two copies: CUPS sends the PDF and copies, the app renders the
# page onto the A4 sheet (2596 x 3671 dots) at the device's 314 dpi
# (Ghostscript) and prints
# the sheet's printable area (37 and 197 dots from its corner, 2508 x 3134)
# dot for dot, as zr80print --image-dpi 314 prints that area as a PPM; the
# copies are the driver's: one A4 page the printer repeats.
lp_job pdf-copies "$WORK/page.pdf" -o media=iso_a4_210x297mm -n 2
grep -qF 'document_format=\"application/pdf\"' "$cups/logs/error_log" ||
    fail "pdf-copies: CUPS did not send the PDF as PDF"
expect pdf-copies A4 false 2 1
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r314 -g2596x3671 -dFIXEDMEDIA -dPDFFitPage \
    -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile="$WORK/page-sheet.ppm" "$WORK/page.pdf"
convert "$WORK/page-sheet.ppm" -crop 2508x3134+37+197 +repage "$WORK/page-area.ppm"
"$ZR80PRINT" --paper a4 --orientation portrait --image-dpi 314 --copies 2 "$WORK/page-area.ppm" \
    -o "$WORK/pdf-copies-zr80print.zr80" || fail "pdf-copies: zr80print failed"
cmp "$(output_of pdf-copies)" "$WORK/pdf-copies-zr80print.zr80" ||
    fail "pdf-copies: the stream differs from the page's printable area at 314 dpi through zr80print"
echo "pdf-copies: one A4 page of 2 copies, the page at 314 dpi dot for dot"

# A Letter Long landscape job straight to the app through CUPS's own IPP
# client keeps copies and orientation: the driver repeats the page.
app_uri_job=$(submit "$WORK/photo.jpg" image/jpeg -d jobname=direct -d copies=2 \
    -d media=na_legal_8.5x14in -d orientation=4)
[[ -n $app_uri_job ]] || fail "direct: the app refused the job"
wait_job "$app_uri_job" | grep -q 'job-state (enum) = completed' || fail "direct: the job did not complete"
decode direct "$(output_of direct)"
expect direct "Letter Long" true 1 2
echo "direct: Letter Long, landscape, two copies made by the driver"

# What such a queue does not send (the driver's own settings) comes from the
# printer's defaults, set on the app: with high-contrast set there, a JPEG
# through CUPS prints as zr80print prints it with --density high-contrast.
timeout 60 ipptool -t -d density=high-contrast "${APP_URI/ipp:\/\//ipp://zr80admin:$TEST_PASSWORD@}" \
    "$IPPDIR/printer-settings.test" >/dev/null </dev/null || fail "setting the printer's density default failed"
lp_job defaults "$WORK/photo.jpg" -o media=iso_a4_210x297mm
"$ZR80PRINT" --paper a4 --density high-contrast "$WORK/photo.jpg" -o "$WORK/defaults-zr80print.zr80" 2>/dev/null ||
    fail "defaults: zr80print failed"
cmp "$(output_of defaults)" "$WORK/defaults-zr80print.zr80" ||
    { cat "$WORK/defaults.json"; fail "defaults: the stream is not zr80print's with the printer's density default"; }
expect defaults A4 false 1 1
echo "defaults: the printer's high-contrast density, equal to zr80print's"

app_alive || fail "the printer application stopped"
echo PASS
