#!/usr/bin/env bash
# One path, one result: a PWG raster page at the device's 314 dpi (no
# resampling, no rotation) printed through the app gives, byte for byte, the
# stream zr80print writes for that page's printable area cut out as a PPM,
# given with --image-dpi 314, an explicit --orientation and the same
# settings. The printable area is the driver's: A4 portrait, 37 and 197 dots
# from the sheet's corner (3 and 16 mm truncated to dots), 2508 x 3134 dots.
source "$(dirname "$0")/lib.sh"
: "${ZR80PRINT:?}" "${PWGCUT:?}"

convert -size 1600x2200 plasma:fractal -seed 314 -quality 92 "$WORK/photo.jpg"
viewjpeg=$(ls /usr/share/ghostscript/*/lib/viewjpeg.ps | head -n 1)
gs -q -dNOPAUSE -dBATCH -dNOSAFER -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
    -sOutputFile="$WORK/photo.pdf" "$viewjpeg" -c "0.36 0.36 scale ($WORK/photo.jpg) viewJPEG showpage"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pwgraster -r314 -dcupsColorSpace=19 -dcupsBitsPerColor=8 \
    -sPAPERSIZE=a4 -dFIXEDMEDIA -sOutputFile="$WORK/page.pwg" "$WORK/photo.pdf"

# A colour-adjustment file as the Colour Adjust page saves it: 2873 bytes,
# the signature, the basic adjustment on with brightness +100 on every
# channel (offsets of the record). The app offers it as "bright".
mkdir -p "$WORK/color"
zrc=$WORK/color/Bright.ZRC
head -c 2873 /dev/zero >"$zrc"
patch_bytes() { printf "$2" | dd of="$zrc" bs=1 seek="$1" conv=notrunc status=none; }
patch_bytes 0 '\x5a\x52\x7f\x1a\x38\x30\x30\x30'
patch_bytes 784 '\x01\x01'
patch_bytes 792 '\x01\x64\x00\x64\x00\x64\x00\x01'

app_start app --color-dir "$WORK/color"
check() { # name [turn] zr80print-options -- ipptool -d options
    local name=$1 turn=""
    shift
    [[ ${1:-} == turn ]] && { turn=1; shift; }
    local print=() ipp=()
    while (($#)) && [[ $1 != -- ]]; do print+=("$1"); shift; done
    shift
    ipp=("$@")
    local job
    job=$(submit "$WORK/page.pwg" image/pwg-raster -d "jobname=$name" -d resolution=314dpi "${ipp[@]}")
    [[ -n $job ]] || fail "$name: the app refused the job"
    wait_job "$job" | grep -q 'job-state (enum) = completed' || fail "$name: the job did not complete"
    "$PWGCUT" "$WORK/page.pwg" 37 197 2508 3134 "$WORK/$name.ppm" || fail "$name: cutting failed"
    local orientation=portrait
    if [[ -n $turn ]]; then
        # The landscape page lies on the sheet with its top along the
        # sheet's left edge: the portrait cut-out turned clockwise.
        convert "$WORK/$name.ppm" -rotate 90 "$WORK/$name.ppm"
        orientation=landscape
    fi
    "$ZR80PRINT" --paper a4 --orientation "$orientation" --image-dpi 314 "${print[@]}" \
        "$WORK/$name.ppm" -o "$WORK/$name.zr80" || fail "$name: zr80print failed"
    cmp "$(output_of "$name")" "$WORK/$name.zr80" ||
        fail "$name: the app's stream differs from zr80print's"
    echo "$name: identical ($(stat -c %s "$WORK/$name.zr80") bytes)"
}
check defaults --
check settings --copies 2 --density high-contrast --sharpness 3 -- \
    -d copies=2 -d density=high-contrast -d sharpness=plus-3
check landscape turn -- -d orientation=4
check colour --color-file "$zrc" -- -d color=bright
cmp -s "$WORK/defaults.zr80" "$WORK/colour.zr80" && fail "colour: the colour file changed nothing"

# The app takes every format zr80print reads: one picture's pixels as PNG,
# TIFF, WebP and PPM (all lossless) print the same stream, and the printer
# lists the formats it has no sample of here as well.
attrs=$(ipp get-printer.test -v)
for type in image/jpeg image/png image/tiff image/webp image/heic image/heif image/x-portable-pixmap; do
    grep -q "document-format-supported.*$type" <<<"$attrs" ||
        fail "document-format-supported does not list $type"
done
convert -size 600x400 plasma:fractal -seed 7 -depth 8 -strip "$WORK/same.ppm"
convert "$WORK/same.ppm" -strip -define png:exclude-chunk=all "$WORK/same.png"
convert "$WORK/same.ppm" -strip -compress lzw "$WORK/same.tif"
convert "$WORK/same.ppm" -strip -define webp:lossless=true "$WORK/same.webp"
for f in png:image/png tif:image/tiff webp:image/webp ppm:image/x-portable-pixmap; do
    ext=${f%%:*} type=${f#*:}
    job=$(submit "$WORK/same.$ext" "$type" -d "jobname=same-$ext")
    [[ -n $job ]] || fail "$type: the app refused the job"
    wait_job "$job" | grep -q 'job-state (enum) = completed' || fail "$type: the job did not complete"
    [[ $ext == png ]] || cmp "$(output_of same-png)" "$(output_of "same-$ext")" ||
        fail "$type: the stream differs from the PNG's of the same pixels"
done
echo "formats: TIFF, WebP and PPM print as the PNG of the same pixels"
echo PASS
