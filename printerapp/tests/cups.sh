#!/usr/bin/env bash
# Through a real CUPS: a private cupsd (its own configuration in a temporary
# folder, a loopback port) with a queue made by lpadmin -m everywhere on the
# printer application. lp of a JPEG and of a PDF page must each give, on the
# app's file device, a stream zr80decode accepts, with the job's paper,
# copies and orientation. cupsd drops to the lp user for its filters, so
# the test runs as root.
source "$(dirname "$0")/lib.sh"
: "${ZR80DECODE:?}"
[[ $(id -u) == 0 ]] || fail "a private cupsd needs root (it runs its filters as lp)"

app_start app --log-level debug
out=$APP_SPOOL/out

# The configuration: everything under one folder, nothing of /etc/cups.
# cupsd's filters and backends run as lp and must reach the spool, so the
# folder lives under the temporary folder: the build tree may sit below a
# folder only its owner can enter (a clone in /root, say).
cups=$(mktemp -d "${TMPDIR:-/tmp}/zr80-cups.XXXXXX")
trap 'cleanup; rm -rf "$cups"' EXIT
mkdir -p "$cups"/{spool,cache,state,tmp,logs}
chmod -R 0777 "$cups"
cport=$(free_port)
cat >"$cups/cupsd.conf" <<CONF
Listen 127.0.0.1:$cport
Browsing Off
BrowseLocalProtocols none
DefaultAuthType None
DefaultEncryption Never
WebInterface No
LogLevel debug
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
cat >"$cups/cups-files.conf" <<CONF
ServerRoot $cups
RequestRoot $cups/spool
CacheDir $cups/cache
StateDir $cups/state
TempDir $cups/tmp
AccessLog $cups/logs/access_log
ErrorLog $cups/logs/error_log
PageLog $cups/logs/page_log
Printcap $cups/printcap
FileDevice No
User lp
Group lp
SystemGroup root
CONF
cupsd -t -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >"$cups/check.log" 2>&1 ||
    { cat "$cups/check.log"; fail "cupsd refuses the configuration"; }
cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" &
STARTED_PIDS+=($!)
server=127.0.0.1:$cport
for _ in $(seq 100); do
    lpstat -h "$server" -r >/dev/null 2>&1 && break
    sleep 0.2
done
lpstat -h "$server" -r >/dev/null 2>&1 || fail "cupsd did not start"

timeout 60 lpadmin -h "$server" -p zr80 -v "$APP_URI" -m everywhere -E ||
    fail "lpadmin -m everywhere did not make the queue"

# A landscape photograph, and a PDF page made by Ghostscript.
convert -size 1800x1200 plasma:fractal -seed 7 -quality 92 "$WORK/photo.jpg"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
    -sOutputFile="$WORK/page.pdf" -c "0.2 0.5 0.8 setrgbcolor 50 50 495 742 rectfill
    1 setgray /Helvetica findfont 40 scalefont setfont 80 700 moveto (ZR8000D) show showpage"

# What CUPS 2.4 sends on: its everywhere queue says cupsManualCopies True
# (PAPPL's urf-supported names no CP), so CUPS makes copies itself, by
# repeating pages in its PDF filters, and sends neither copies nor
# orientation-requested with a document it passes on as it is (a JPEG).
# lp TITLE FILE [lp options...]: prints and waits for the app's stream.
ended=0
lp_job() {
    local title=$1 file=$2
    shift 2
    timeout 30 lp -h "$server" -d zr80 -t "$title" "$@" "$file" >/dev/null ||
        fail "$title: lp refused the job"
    ended=$((ended + 1))
    for _ in $(seq 240); do
        (($(grep -c -E '\] (Completed|Aborted|Canceled)' "$APP_SPOOL/log" || true) >= ended)) && break
        sleep 0.5
    done
    local stream; stream=$(output_of "$title")
    [[ -s $stream ]] || { tail -n 40 "$cups/logs/error_log"; fail "$title: no stream on the device"; }
    "$ZR80DECODE" --json "$stream" >"$WORK/$title.json" || fail "$title: zr80decode rejects the stream"
    grep -q '"valid": true' "$WORK/$title.json" || fail "$title: the stream is not valid"
}
pages_of() { # title paper rotated copies: how many pages have exactly that
    grep -c "\"paper\": \"$2\", \"rotated\": $3, \"copies\": $4," "$WORK/$1.json" || true
}

# A photograph on Letter Long arrives as the JPEG it is and prints exactly
# as zr80print prints it, the picture turned onto the portrait page.
lp_job photo "$WORK/photo.jpg" -o media=na_legal_8.5x14in
"$ZR80PRINT" --paper letter-long "$WORK/photo.jpg" -o "$WORK/photo-zr80print.zr80" 2>/dev/null ||
    fail "zr80print failed on the photo"
cmp "$(output_of photo)" "$WORK/photo-zr80print.zr80" ||
    fail "photo: the stream differs from zr80print's for the same picture and paper"
[[ $(pages_of photo "Letter Long" false 1) == 1 ]] || { cat "$WORK/photo.json"; fail "photo: not one Letter Long page"; }
echo "photo: Letter Long, one page, equal to zr80print's stream"

# A PDF page on A4, three copies: CUPS's filters repeat the page, so the
# stream has three A4 pages of one copy each, three sheets in all.
lp_job page "$WORK/page.pdf" -o media=iso_a4_210x297mm -n 3
[[ $(pages_of page A4 false 1) == 3 && $(grep -c '"page":' "$WORK/page.json") == 3 ]] ||
    { cat "$WORK/page.json"; fail "page: expected three A4 pages of one copy"; }
echo "page: A4, three sheets"

# A Letter Long landscape job straight to the app through CUPS's own IPP
# client keeps copies and orientation: the driver repeats the page.
app_uri_job=$(submit "$WORK/photo.jpg" image/jpeg -d jobname=direct -d copies=2 \
    -d media=na_legal_8.5x14in -d orientation=4)
[[ -n $app_uri_job ]] || fail "direct: the app refused the job"
ended=$((ended + 1))
wait_job "$app_uri_job" | grep -q 'job-state (enum) = completed' || fail "direct: the job did not complete"
"$ZR80DECODE" --json "$(output_of direct)" >"$WORK/direct.json" || fail "direct: zr80decode rejects the stream"
[[ $(pages_of direct "Letter Long" true 1) == 2 ]] || { cat "$WORK/direct.json"; fail "direct: expected two rotated Letter Long pages"; }
echo "direct: Letter Long, landscape, two copies made by the driver"

app_alive || fail "the printer application stopped"
echo PASS
