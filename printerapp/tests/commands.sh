#!/usr/bin/env bash
# The sub-commands against a running app, and several printers in it. One
# app with simulated printers (--test-devices: each folder is a plugged-in
# ZR8000D named by its serial number) and --auto-add: printers, drivers,
# devices; a second printer with a folder of files added with the admin
# group's login (and refused without it); jobs submitted to each print as
# zr80print prints them, each into its own printer's output; status, jobs,
# cancel; a printer that appears gets a printer of its own, and one that goes
# away keeps it and its job until it comes back; PAPPL's Find-Devices and
# the Add Printer page, with no Avahi daemon, leave the app running, and
# the page adds a printer; default; delete, also of a printer whose job
# waits for its device; shutdown stops the app; a
# restart keeps the added printers and their settings.
source "$(dirname "$0")/lib.sh"
: "${ZR80PRINT:?}"
login_sandbox # changes need the admin group's login

convert -size 600x400 plasma:fractal -seed 5 -quality 90 "$WORK/photo.jpg"
devices=$WORK/devices
mkdir -p "$devices"
app_start app --test-devices "$devices" --auto-add
C=(--port "$APP_PORT")
admin=(-u zr80admin --password-stdin)
run() { timeout 60 "$APP" "$@" </dev/null; }
as_admin() { timeout 60 "$APP" "$@" "${admin[@]}" <<<"$TEST_PASSWORD"; }

# job_ends PRINTER ID: waits (60 s at most) for the job to end; prints its row of jobs -a.
job_ends() {
    local row
    for _ in $(seq 120); do
        row=$(run jobs "${C[@]}" -a -d "$1" | awk -F'\t' -v id="$2" '$1 == id')
        [[ $row =~ $'\t'(completed|canceled|aborted) ]] && break
        sleep 0.5
    done
    echo "$row"
}

[[ $(run printers "${C[@]}") == "VESTRA ZR8000D (default)" ]] || fail "printers: $(run printers "${C[@]}")"
[[ $(run drivers "${C[@]}") == $'vestra_zr8000d\tVESTRA ZR8000D' ]] || fail "drivers: $(run drivers "${C[@]}")"
[[ -z $(run devices "${C[@]}") ]] || fail "devices lists a printer before any is there"

# A folder-of-files printer: refused without the login and with a device the
# app does not drive, added with the login.
out=$(run add "${C[@]}" -d studio -v "file://$WORK/studio" 2>&1) && fail "add without a login: $out"
rc=0
out=$(as_admin add "${C[@]}" -d studio -v "lpd://host/queue" 2>&1) || rc=$?
((rc == 2)) || fail "add of an lpd device did not exit with 2 ($rc): $out"
as_admin add "${C[@]}" -d studio -v "file://$WORK/studio" || fail "add studio failed"
printf -v expected 'VESTRA ZR8000D (default)\nstudio'
[[ $(run printers "${C[@]}") == "$expected" ]] || fail "printers after add: $(run printers "${C[@]}")"

# A job to each printer, with the app's options; each prints what zr80print
# prints with the same settings, into its own printer's output.
first=$(run submit "${C[@]}" -n 2 -o zr80-density=high-contrast "$WORK/photo.jpg") || fail "submit failed"
second=$(run submit "${C[@]}" -d studio -t studio-job -o media=na_legal_8.5x14in "$WORK/photo.jpg") ||
    fail "submit to studio failed"
[[ $(job_ends "VESTRA ZR8000D" "$first") == *$'\tcompleted'* ]] || fail "job $first did not complete"
[[ $(job_ends studio "$second") == *$'\tstudio-job\t'*$'\tcompleted'* ]] || fail "studio job $second did not complete"
"$ZR80PRINT" --copies 2 --density high-contrast "$WORK/photo.jpg" -o "$WORK/first.zr80" 2>/dev/null
"$ZR80PRINT" --paper letter-long "$WORK/photo.jpg" -o "$WORK/second.zr80" 2>/dev/null
cmp "$APP_SPOOL/out/job$first-photo.jpg.prn" "$WORK/first.zr80" || fail "the default printer's stream is not zr80print's"
cmp "$WORK/studio/job$second-studio-job.prn" "$WORK/second.zr80" || fail "studio's stream is not zr80print's"
[[ ! -e $WORK/studio/job$first-photo.jpg.prn ]] || fail "the default printer's job went to studio's folder"
echo "submit: job $first on the default printer, job $second on studio, each as zr80print prints it"

status=$(run status "${C[@]}")
grep -qx 'running, 2 printers, default "VESTRA ZR8000D"' <<<"$status" || fail "status: $status"
grep -qx 'studio: idle, accepting jobs' <<<"$status" || fail "status: $status"
grep -qx '  Ink ribbon (Y, M, C): level unknown' <<<"$status" || fail "status: $status"
[[ $(run options "${C[@]}" -d studio) == *"-o zr80-density=photo,high-contrast (default photo)"* ]] ||
    fail "options: $(run options "${C[@]}" -d studio)"
# modify changes that printer's defaults only, and needs the login.
run modify "${C[@]}" -d studio -o zr80-density-default=high-contrast 2>/dev/null &&
    fail "modify without a login"
as_admin modify "${C[@]}" -d studio -o zr80-density-default=high-contrast || fail "modify failed"
[[ $(run options "${C[@]}" -d studio) == *"-o zr80-density=photo,high-contrast (default high-contrast)"* ]] ||
    fail "modify: $(run options "${C[@]}" -d studio)"
[[ $(run options "${C[@]}") == *"-o zr80-density=photo,high-contrast (default photo)"* ]] ||
    fail "modify of studio changed the default printer: $(run options "${C[@]}")"

# A printer that appears gets a printer of its own (auto-add), found by the
# app's own device lookup as every USB printer is.
mkdir "$devices/SN42"
for _ in $(seq 40); do
    run printers "${C[@]}" | grep -qx "VESTRA ZR8000D SN42" && break
    sleep 0.25
done
run printers "${C[@]}" | grep -qx "VESTRA ZR8000D SN42" || fail "no printer for the printer that appeared"
[[ $(run devices "${C[@]}") == $'zr80:///usb/SN42\tVESTRA ZR8000D SN42\tVESTRA ZR8000D SN42' ]] ||
    fail "devices: $(run devices "${C[@]}")"
sn=$(run submit "${C[@]}" -d "VESTRA ZR8000D SN42" "$WORK/photo.jpg")
[[ $(job_ends "VESTRA ZR8000D SN42" "$sn") == *$'\tcompleted'* ]] || fail "job $sn on SN42 did not complete"
[[ -s $devices/SN42/job$sn-photo.jpg.prn ]] || fail "SN42's job is not in its device"

# Unplugged, it keeps its printer and the job waits for it; plugged in again,
# the job prints there. A waiting job can be cancelled by its owner.
mv "$devices/SN42" "$WORK/SN42-away"
sleep 3 # auto-add runs every 2 s: it must not take the printer away
late=$(run submit "${C[@]}" -d "VESTRA ZR8000D SN42" -t late "$WORK/photo.jpg")
for _ in $(seq 60); do
    run jobs "${C[@]}" -d "VESTRA ZR8000D SN42" | grep -q $'\tlate\t.*Waiting for the printer.' && break
    sleep 0.5
done
run jobs "${C[@]}" -d "VESTRA ZR8000D SN42" | grep -q $'\tlate\t.*Waiting for the printer.' ||
    fail "the job for the unplugged printer is not waiting: $(run jobs "${C[@]}" -a)"
run printers "${C[@]}" | grep -qx "VESTRA ZR8000D SN42" || fail "the unplugged printer lost its printer"
mv "$WORK/SN42-away" "$devices/SN42"
[[ $(job_ends "VESTRA ZR8000D SN42" "$late") == *$'\tcompleted'* ]] || fail "the waiting job did not print"
[[ -s $devices/SN42/job$late-late.prn ]] || fail "the waiting job's stream is not in the device"
as_admin add "${C[@]}" -d absent -v "usb://VESTRA/ZR8000D?serial=NOT-THERE" || fail "add absent failed"
gone=$(run submit "${C[@]}" -d absent "$WORK/photo.jpg")
sleep 1
run cancel "${C[@]}" -d absent "$gone" || fail "cancel of one's own job failed"
[[ $(job_ends absent "$gone") == *$'\tcanceled'* ]] || fail "job $gone was not cancelled"
echo "plug-in: SN42 added, printed, kept its job while unplugged; a waiting job cancelled"

# Without an Avahi daemon: PAPPL's Find-Devices (which browses DNS-SD) is
# refused and the Add Printer page is the app's own; neither stops the app.
cat >"$WORK/find-devices.test" <<'EOF'
{
OPERATION 0x402b
GROUP operation-attributes-tag
ATTR charset attributes-charset utf-8
ATTR naturalLanguage attributes-natural-language en
ATTR uri system-uri $uri
}
EOF
timeout 30 ipptool -q "ipp://zr80admin:$TEST_PASSWORD@localhost:$APP_PORT/ipp/system" "$WORK/find-devices.test" || true
sleep 0.5
app_alive || fail "Find-Devices stopped the app"
base=http://localhost:$APP_PORT
jar=$WORK/cookies
page=$(timeout 30 curl -sf -u "zr80admin:$TEST_PASSWORD" -c "$jar" -b "$jar" "$base/addprinter") ||
    fail "the Add Printer page did not answer"
app_alive || fail "the Add Printer page stopped the app"
grep -q '<option value="zr80:///usb/SN42">' <<<"$page" || fail "the page does not offer SN42"
token=$(grep -o 'name="session" value="[^"]*"' <<<"$page" | head -1 | sed 's/.*value="//; s/"$//')
post() { # name folder: the page's answer to adding a folder printer
    timeout 30 curl -s -u "zr80admin:$TEST_PASSWORD" -c "$jar" -b "$jar" -o "$WORK/post.html" \
        -w '%{http_code}' --data-urlencode "session=$token" --data-urlencode "printer_name=$1" \
        --data-urlencode device_uri=file --data-urlencode "folder=$2" "$base/addprinter"
}
for bad in "relative/folder" "$WORK/a b" "$WORK/../x"; do
    [[ $(post "Bad One" "$bad") == 200 ]] && grep -q 'class="banner"' "$WORK/post.html" ||
        fail "the page took the folder '$bad'"
done
[[ $(post "Web One" "$WORK/webone") == 302 ]] || fail "the page did not add a printer: $(cat "$WORK/post.html")"
web=$(run submit "${C[@]}" -d "Web One" "$WORK/photo.jpg")
[[ $(job_ends "Web One" "$web") == *$'\tcompleted'* && -s $WORK/webone/job$web-photo.jpg.prn ]] ||
    fail "the web page's printer did not print"
echo "no Avahi: Find-Devices refused, Add Printer page added \"Web One\", the app still runs"

as_admin default "${C[@]}" -d studio || fail "default -d studio failed"
[[ $(run default "${C[@]}") == studio ]] || fail "default: $(run default "${C[@]}")"
as_admin default "${C[@]}" -d "VESTRA ZR8000D" || fail "default back failed"
# A printer deleted while its job waits for the device: the job ends and
# the printer goes.
held=$(run submit "${C[@]}" -d absent -t held "$WORK/photo.jpg")
for _ in $(seq 60); do
    run jobs "${C[@]}" -d absent | grep -q $'\theld\t.*Waiting for the printer.' && break
    sleep 0.5
done
as_admin delete "${C[@]}" -d absent || fail "delete failed"
for _ in $(seq 40); do
    run printers "${C[@]}" | grep -qx absent || break
    sleep 0.25
done
run printers "${C[@]}" | grep -qx absent && fail "the deleted printer is still there (job $held waiting)"

# Shutdown: refused without the login; with it the app ends, with status 0.
out=$(run shutdown "${C[@]}" 2>&1) && fail "shutdown without a login: $out"
app_alive || fail "a refused shutdown stopped the app"
as_admin shutdown "${C[@]}" || fail "shutdown failed"
for _ in $(seq 100); do
    app_alive || break
    sleep 0.1
done
app_alive && fail "the app still runs after shutdown"
wait "$APP_PID" || fail "the app ended with status $? after shutdown"
echo "shutdown: the app ended"

# Started again, the added printers are there with their settings.
app_start app --test-devices "$devices"
printf -v expected 'VESTRA ZR8000D (default)\nVESTRA ZR8000D SN42\nWeb One\nstudio'
[[ $(run printers --port "$APP_PORT" | LC_ALL=C sort) == "$expected" ]] ||
    fail "printers after the restart: $(run printers --port "$APP_PORT" | tr '\n' '|')"
[[ $(run options --port "$APP_PORT" -d studio) == *"(default high-contrast)"* ]] ||
    fail "studio lost its setting in the restart"
echo PASS
