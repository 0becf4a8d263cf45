#!/usr/bin/env bash
# The web interface in headless Chromium: the printer's page and its media
# and printing-defaults pages must show the printer, its papers and the
# driver's settings; the screenshots are kept in $WORK for people to look at.
source "$(dirname "$0")/lib.sh"
browser=$(command -v chromium || command -v chromium-browser || true)
[[ -n $browser ]] || fail "chromium is not installed"

app_start app
base=http://localhost:$APP_PORT
profile=$WORK/profile
shot() { # name path: a screenshot, and the page's text as the browser built it
    timeout 60 "$browser" --headless --no-sandbox --disable-gpu --user-data-dir="$profile" \
        --screenshot="$WORK/$1.png" --window-size=1200,1000 "$base$2" >/dev/null 2>&1 ||
        fail "$1: chromium failed"
    [[ -s $WORK/$1.png ]] || fail "$1: no screenshot"
    timeout 60 "$browser" --headless --no-sandbox --disable-gpu --user-data-dir="$profile" \
        --dump-dom "$base$2" 2>/dev/null >"$WORK/$1.html" || fail "$1: chromium failed"
}
expect() { # name text...
    local name=$1 text
    shift
    for text in "$@"; do
        grep -qF "$text" "$WORK/$name.html" || fail "$name: the page does not show \"$text\""
    done
}
shot printer /
expect printer "VESTRA ZR8000D"
shot media /media
expect media "iso_a4_210x297mm" "na_legal_8.5x14in"
shot printing /printing
expect printing "zr80-density" "high-contrast" "zr80-sharpness" "minus-3" "plus-3" \
    "zr80-color-adjustment"
# A colour-adjustment file added through the web page becomes a choice of
# the printing defaults. The form carries the page's session token.
zrc=$WORK/Warm.ZRC
head -c 2873 /dev/zero >"$zrc"
printf '\x5a\x52\x7f\x1a\x38\x30\x30\x30' | dd of="$zrc" bs=1 conv=notrunc status=none
jar=$WORK/cookies
timeout 30 curl -s -c "$jar" -b "$jar" "$base/zr80/color" >"$WORK/color-form.html" || fail "colour page: no answer"
token=$(grep -o 'name="session" value="[^"]*"' "$WORK/color-form.html" | sed 's/.*value="//; s/"$//')
[[ -n $token ]] || fail "colour page: no form"
timeout 30 curl -s -c "$jar" -b "$jar" -F "session=$token" -F name=Warm -F "file=@$zrc" \
    "$base/zr80/color" >"$WORK/color-added.html" || fail "colour page: the upload failed"
grep -q "Added Warm.zrc" "$WORK/color-added.html" || fail "colour page: the file was not added"
head -c 100 "$zrc" >"$WORK/short.ZRC"
timeout 30 curl -s -c "$jar" -b "$jar" -F "session=$token" -F name=Short -F "file=@$WORK/short.ZRC" \
    "$base/zr80/color" >"$WORK/color-refused.html" || fail "colour page: no answer"
grep -q "Added" "$WORK/color-refused.html" && fail "colour page: a damaged file was added"
shot colour /zr80/color
expect colour "warm"
shot printing-after /printing
expect printing-after 'value="warm"'
echo "screenshots: $WORK/printer.png $WORK/media.png $WORK/printing.png $WORK/colour.png"
echo PASS
