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
post() { # what file name [form fields...]: the banner the page answers with
    local what=$1 file=$2 name=$3
    shift 3
    timeout 30 curl -s -c "$jar" -b "$jar" -F "session=$token" -F "name=$name" ${file:+-F "file=@$file"} "$@" \
        "$base/zr80/color" >"$WORK/color-$what.html" || fail "colour page: no answer to $what"
    grep -o '<div class="banner">[^<]*' "$WORK/color-$what.html" | sed 's/.*>//' | sed 's/&quot;/"/g'
}
# name, expected banner: names in any script; the same name in other case
# replaces the file; damaged, large and huge files are refused.
head -c 100 "$zrc" >"$WORK/short.ZRC"
cat "$zrc" "$zrc" >"$WORK/long.ZRC"
head -c $((100 * 1024)) /dev/zero >"$WORK/large.ZRC"
head -c $((3 * 1024 * 1024)) /dev/zero >"$WORK/huge.ZRC"
while IFS='|' read -r what file name expected; do
    got=$(post "$what" "$file" "$name")
    [[ $got == "$expected" ]] || fail "colour page, $what: \"$got\", expected \"$expected\""
done <<CASES
warm|$zrc|Warm|Added “Warm” as warm.
japanese|$zrc|日本語|Added “日本語” as u65e5u672cu8a9e.
umlaut|$zrc|Über Kalt|Added “Über Kalt” as u00fcber-kalt.
replace|$WORK/long.ZRC|WARM|Replaced the file of warm with “WARM”.
short|$WORK/short.ZRC|Short|“Short” is not a colour-adjustment file: Could not read an adjusted file correctly.
large|$WORK/large.ZRC|Large|The file is larger than 64 KB: a colour-adjustment file (.ZRC) is 2873 bytes.
huge|$WORK/huge.ZRC|Huge|The file is larger than 64 KB: a colour-adjustment file (.ZRC) is 2873 bytes.
slash|$zrc|../x|A name cannot contain /, \\ or control characters.
none|$zrc|None|"none" is the choice of no colour adjustment; give the file another name.
CASES
ls "$APP_SPOOL/color" >"$WORK/color-files.txt"
[[ $(grep -ci '^warm.zrc$' "$WORK/color-files.txt") == 1 ]] || fail "colour page: not one file of warm"
grep -qx 'WARM.zrc' "$WORK/color-files.txt" || fail "colour page: the replacing file is not kept"
cmp -s "$WORK/long.ZRC" "$APP_SPOOL/color/WARM.zrc" || fail "colour page: the replaced file is not the new one"
grep -qx '日本語.zrc' "$WORK/color-files.txt" || fail "colour page: the Japanese name is not kept"
shot printing-three /printing
expect printing-three 'value="warm"' 'value="u65e5u672cu8a9e"' 'value="u00fcber-kalt"'
got=$(post delete "" "" -F action=delete -F keyword=u00fcber-kalt)
[[ $got == "Deleted the file of u00fcber-kalt." ]] || fail "colour page, delete: \"$got\""
[[ ! -e "$APP_SPOOL/color/Über Kalt.zrc" ]] || fail "colour page: the deleted file is still there"
grep -q "Added" "$WORK/color-short.html" && fail "colour page: a damaged file was added"
grep -q "$APP_SPOOL\|/tmp/" "$WORK/color-short.html" && fail "colour page: the message names a server path"
shot colour /zr80/color
expect colour "warm"
shot printing-after /printing
expect printing-after 'value="warm"'
grep -q 'u00fcber-kalt' "$WORK/printing-after.html" && fail "printing defaults: the deleted file is still offered"
echo "screenshots: $WORK/printer.png $WORK/media.png $WORK/printing.png $WORK/colour.png"
echo PASS
