#!/usr/bin/env bash
# make-ipptool-samples.sh DIR: CUPS's ipptool test files in DIR with the
# documents they name. Debian ships the files without their documents, and
# ipptool stops a whole file at a FILE line whose file is missing, so every
# name gets a file: real documents for what this printer takes (JPEG, and
# PWG raster at 300 dpi in sRGB and sGray 8 bits), empty ones for the rest,
# whose tests skip themselves on the printer's attributes. Needs ImageMagick
# and Ghostscript.
set -euo pipefail
dir=${1:?usage: make-ipptool-samples.sh DIR}
mkdir -p "$dir"
cd "$dir"
cp /usr/share/cups/ipptool/ipp-everywhere.test /usr/share/cups/ipptool/ipp-1.1.test \
    /usr/share/cups/ipptool/ipp-2.0.test .

# A photograph-like picture: smooth colour with detail in it.
convert -size 1200x1800 plasma:fractal -seed 20 -blur 0x1 -quality 92 color.jpg
convert color.jpg -colorspace Gray gray.jpg

# PDF pages by Ghostscript (ImageMagick's Debian policy refuses PDF).
page_pdf() { # output width-pt height-pt
    gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS="$2" \
        -dDEVICEHEIGHTPOINTS="$3" -dFIXEDMEDIA -sOutputFile="$1" -c "
        /Helvetica findfont 30 scalefont setfont
        1 1 2 { 0.9 0.3 0.2 setrgbcolor 60 60 $2 120 sub $3 200 sub rectfill
                0 setgray 60 $3 100 sub moveto (ZR8000D sample page) show showpage } for"
}
page_pdf document-a4.pdf 595 842
page_pdf document-letter.pdf 612 792
viewjpeg=$(ls /usr/share/ghostscript/*/lib/viewjpeg.ps | head -n 1)
for f in color gray; do
    gs -q -dNOPAUSE -dBATCH -dNOSAFER -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=288 \
        -dDEVICEHEIGHTPOINTS=432 -dFIXEDMEDIA -sOutputFile="$f-4x6.pdf" "$viewjpeg" \
        -c "0.24 0.24 scale ($f.jpg) viewJPEG showpage"
done

pwg() { # space(srgb-8|sgray-8) name source.pdf [gs options]
    local space=$1 name=$2 src=$3
    shift 3
    local cs=19
    [[ $space == sgray-8 ]] && cs=18
    mkdir -p "pwg-raster-samples-300dpi/$space"
    gs -q -dNOPAUSE -dBATCH -dSAFER "$@" -sDEVICE=pwgraster -r300 -dcupsColorSpace=$cs \
        -dcupsBitsPerColor=8 -sOutputFile="pwg-raster-samples-300dpi/$space/$name-$space-300dpi.pwg" \
        "$src"
}
for space in srgb-8 sgray-8; do
    pwg $space color.jpg-4x6 color-4x6.pdf
    pwg $space gray.jpg-4x6 gray-4x6.pdf
    pwg $space document-a4 document-a4.pdf
    pwg $space document-letter document-letter.pdf
    pwg $space onepage-a4 document-a4.pdf -dFirstPage=1 -dLastPage=1
    pwg $space onepage-letter document-letter.pdf -dFirstPage=1 -dLastPage=1
done

grep -h -E '^[[:space:]]*FILE ' ./*.test | awk '{print $2}' | grep -v '^\$' | sort -u |
    while read -r f; do
        [[ -e $f ]] || { mkdir -p "$(dirname "$f")"; : >"$f"; }
    done
