#!/usr/bin/env bash
# The web interface in headless Chromium: the printer's page and its media
# and printing-defaults pages must show the printer, its papers and the
# driver's settings; the screenshots are kept in $WORK for people to look at.
source "$(dirname "$0")/lib.sh"
login_sandbox
browser=$(command -v chromium || command -v chromium-browser || true)
[[ -n $browser ]] || fail "chromium is not installed"

app_start app
base=http://localhost:$APP_PORT
admin=zr80admin:$TEST_PASSWORD
authbase=http://$admin@localhost:$APP_PORT
# The app has several printers: each printer's pages are under its own path
# (/ is the app's page, with every printer).
pp=/VESTRA_ZR8000D
# Pages that change settings or show the log need a login of the admin
# group, from localhost too; the printer's own page does not (PAPPL's jobs page,
# with its cancel buttons, asks for one too; Get-Jobs over IPP does not).
status() { # user path [curl options...]: the HTTP status of the page
    local user=$1 path=$2
    shift 2
    timeout 30 curl -s -o /dev/null -w '%{http_code}' ${user:+-u "$user"} "$@" "$base$path"
}
while read -r user path expected; do
    [[ $user == - ]] && user=
    got=$(status "$user" "$path")
    [[ $got == "$expected" ]] || fail "$path as ${user%%:*}: HTTP $got, expected $expected"
done <<CASES
- / 200
- $pp/jobs 401
- /config 401
- $pp/printing 401
- /logs 401
- /zr80/color 401
zr80guest:$TEST_PASSWORD $pp/printing 403
zr80admin:wrong $pp/printing 401
$admin $pp/printing 200
$admin /logs 200
CASES
# The same for IPP: Set-Printer-Attributes needs the admin group's login.
set_location() { # user: the status of Set-Printer-Attributes
    local uri=$APP_URI
    [[ -n $1 ]] && uri=${APP_URI/ipp:\/\//ipp://$1@}
    { timeout 30 ipptool -tv "$uri" "$IPPDIR/set-location.test" </dev/null || true; } |
        grep -o 'status-code = [a-z-]*' | sed 's/.* = //'
}
while read -r user expected; do
    [[ $user == - ]] && user=
    got=$(set_location "$user")
    [[ $got == "$expected" ]] || fail "Set-Printer-Attributes as ${user%%:*}: $got, expected $expected"
done <<CASES
- client-error-not-authenticated
zr80guest:$TEST_PASSWORD client-error-forbidden
zr80admin:wrong client-error-not-authenticated
$admin successful-ok
CASES
profile=$WORK/profile
shot() { # name path: a screenshot, and the page's text as the browser built it ($lang: its language)
    timeout 60 "$browser" --headless --no-sandbox --disable-gpu --user-data-dir="$profile" \
        --lang="${lang:-en-US}" --accept-lang="${lang:-en-US}" \
        --screenshot="$WORK/$1.png" --window-size=1200,1000 "$authbase$2" >/dev/null 2>&1 ||
        fail "$1: chromium failed"
    [[ -s $WORK/$1.png ]] || fail "$1: no screenshot"
    timeout 60 "$browser" --headless --no-sandbox --disable-gpu --user-data-dir="$profile" \
        --lang="${lang:-en-US}" --accept-lang="${lang:-en-US}" --dump-dom "$authbase$2" 2>/dev/null >"$WORK/$1.html" || fail "$1: chromium failed"
}
expect() { # name text...
    local name=$1 text
    shift
    for text in "$@"; do
        grep -qF -- "$text" "$WORK/$name.html" || fail "$name: the page does not show \"$text\""
    done
}
shot printer $pp/
expect printer "VESTRA ZR8000D"
shot media $pp/media
expect media "iso_a4_210x297mm" "na_legal_8.5x14in"
shot printing $pp/printing
# The driver's settings under their labels, the keywords as the values.
expect printing "Density" "High Contrast" 'value="high-contrast"' "Sharpness" "-3 : Soft" \
    "3 : Hard" 'value="plus-3"' "Color Adjust"
lang=ja shot printing-ja $pp/printing
expect printing-ja "印刷のデフォルト" "濃度調節" "ハイコントラスト" "シャープネス" "3 : ハード" "色調整"
# printer-strings-uri in each language (the client's Accept-Language) names
# every attribute of the app and every value it offers.
strings_of() { # LANGUAGE: the strings file the printer names, as that client gets it
    local uri
    uri=$(grep -o 'printer-strings-uri (uri) = .*' <<<"$attrs" | sed 's/.* = //')
    [[ -n $uri ]] || fail "no printer-strings-uri"
    timeout 30 curl -s -H "Accept-Language: $1" "$uri"
}
attrs=$(timeout 30 ipptool -tv "$APP_URI" "$IPPDIR/get-printer.test")
# printer-icons: the three sizes, each served as the PNG the build drew
# ($ICONDIR), not PAPPL's own pictures.
read -ra icons <<<"$(grep -o 'printer-icons (1setOf uri) = .*' <<<"$attrs" | sed 's/.* = //' | tr ',' ' ')"
[[ ${#icons[@]} == 3 ]] || fail "printer-icons: ${#icons[@]} URIs, expected 3"
sizes=(48 128 512)
for i in 0 1 2; do
    icon=$WORK/icon-${sizes[i]}.png
    timeout 30 curl -sf -o "$icon" "${icons[i]}" || fail "printer-icons: no answer at ${icons[i]}"
    # The PNG signature, then IHDR's width and height.
    header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
    printf -v want '89504e470d0a1a0a0000000d49484452%08x%08x' "${sizes[i]}" "${sizes[i]}"
    [[ $header == "$want" ]] || fail "printer-icons: ${icons[i]} is not a ${sizes[i]} px PNG ($header)"
    cmp -s "$icon" "$ICONDIR/PrinterIcon-${sizes[i]}.png" || fail "printer-icons: ${icons[i]} is not our icon"
done
grep -q 'printer-strings-languages-supported (1setOf naturalLanguage) = en,ja' <<<"$attrs" ||
    fail "printer-strings-languages-supported is not en and ja"
for language in en ja; do
    strings_of "$language" >"$WORK/strings-$language.txt" || fail "no strings file for $language"
    if [[ $language == ja ]]; then
        grep -q '濃度調節' "$WORK/strings-ja.txt" || fail "the ja strings file is not Japanese"
    fi
    for name in zr80-density zr80-sharpness zr80-color-adjustment; do
        grep -q "^\"$name\" = " "$WORK/strings-$language.txt" || fail "$language strings: no label of $name"
        values=$(grep -m1 " $name-supported (" <<<"$attrs" | sed 's/^[^=]*= //' | tr ',' ' ')
        [[ -n $values ]] || fail "the printer offers no $name"
        for value in $values; do
            # The colour-adjustment files are the user's, named by the user.
            if [[ $name != zr80-color-adjustment || $value == none ]]; then
                grep -q "^\"$name.$value\" = " "$WORK/strings-$language.txt" ||
                    fail "$language strings: no label of $name $value"
            fi
        done
    done
done
# A colour-adjustment file added through the web page becomes a choice of
# the printing defaults. The form carries the page's session token.
zrc=$WORK/Warm.ZRC
head -c 2873 /dev/zero >"$zrc"
printf '\x5a\x52\x7f\x1a\x38\x30\x30\x30' | dd of="$zrc" bs=1 conv=notrunc status=none
jar=$WORK/cookies
timeout 30 curl -s -u "$admin" -c "$jar" -b "$jar" "$base/zr80/color" >"$WORK/color-form.html" || fail "colour page: no answer"
token=$(grep -o 'name="session" value="[^"]*"' "$WORK/color-form.html" | sed 's/.*value="//; s/"$//')
[[ -n $token ]] || fail "colour page: no form"
post() { # what file name [form fields...]: the banner the page answers with
    local what=$1 file=$2 name=$3
    shift 3
    timeout 30 curl -s -u "$admin" -c "$jar" -b "$jar" -F "session=$token" -F "name=$name" ${file:+-F "file=@$file"} "$@" \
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
shot printing-three $pp/printing
expect printing-three 'value="warm"' 'value="u65e5u672cu8a9e"' 'value="u00fcber-kalt"'
got=$(post delete "" "" -F action=delete -F keyword=u00fcber-kalt)
[[ $got == "Deleted the file of u00fcber-kalt." ]] || fail "colour page, delete: \"$got\""
[[ ! -e "$APP_SPOOL/color/Über Kalt.zrc" ]] || fail "colour page: the deleted file is still there"
grep -q "Added" "$WORK/color-short.html" && fail "colour page: a damaged file was added"
grep -q "$APP_SPOOL\|/tmp/" "$WORK/color-short.html" && fail "colour page: the message names a server path"
shot colour /zr80/color
expect colour "warm"
shot printing-after $pp/printing
expect printing-after 'value="warm"'
grep -q 'u00fcber-kalt' "$WORK/printing-after.html" && fail "printing defaults: the deleted file is still offered"
echo "screenshots: $WORK/printer.png $WORK/media.png $WORK/printing.png $WORK/colour.png"
echo PASS
