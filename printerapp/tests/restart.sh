#!/usr/bin/env bash
# Nothing accepted is lost, and the printer stays the printer. Jobs wait
# for a USB printer that is not there; a second app on the same spool
# refuses to start; the first is killed with SIGKILL while one job waits
# for the printer and four are pending. Started again with another device
# (auto, which finds the file device), the printer still answers on
# /ipp/print with its location; the pending jobs print; the job that was
# printing prints again; new jobs get new ids; nothing no
# job owns is left in the spool; SIGTERM ends the app within seconds, also
# while a job waits for the printer, and the jobs it left print next time.
source "$(dirname "$0")/lib.sh"
login_sandbox # the settings are a change: the admin group's login

convert -size 600x400 plasma:fractal -seed 9 -quality 90 "$WORK/photo.jpg"
absent="usb://VESTRA/ZR8000D?serial=not-plugged-in"
app_start app --device "$absent"
timeout 120 ipptool -t -d density=high-contrast "${APP_URI/ipp:\/\//ipp://zr80admin:$TEST_PASSWORD@}" \
    "$IPPDIR/printer-settings.test" >/dev/null </dev/null || fail "Set-Printer-Attributes failed"
ids=()
for i in 1 2 3 4 5; do
    id=$(submit "$WORK/photo.jpg" image/jpeg -d "jobname=before$i")
    [[ -n $id ]] || fail "job $i refused"
    ids+=("$id")
done

# A second app on the same spool and state, on another port.
second=$(timeout 20 "$APP" --spool "$APP_SPOOL" --port "$(free_port)" --log "$WORK/second.log" \
    --device "$absent" 2>&1 >/dev/null) && fail "a second app started on the same spool"
[[ $second == *"already"* ]] || fail "the second app did not say why it refused: $second"
echo "second instance: $second"

# The state is saved by PAPPL's main loop, within a second or two of a change.
for _ in $(seq 50); do
    (($(grep -c 'before' "$APP_SPOOL/zr80-printer-app.state" 2>/dev/null || true) >= 5)) && break
    sleep 0.1
done
sleep 1
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
# A render the kill cut short, as a job would have left it.
head -c 1000 /dev/urandom >"$APP_SPOOL/zr80-job${ids[0]}.zr80"
head -c 1000 /dev/urandom >"$APP_SPOOL/p00001j000999999-orphan.jpg"

app_start app --device auto
grep -q "zr80-density-default (keyword) = high-contrast" <<<"$(ipp printer-settings.test)" ||
    fail "the printer lost its settings with the other device"
[[ -e $APP_SPOOL/zr80-job${ids[0]}.zr80 || -e $APP_SPOOL/p00001j000999999-orphan.jpg ]] &&
    fail "files no job owns were left in the spool"
for id in "${ids[@]}"; do
    wait_job "$id" | grep -q 'job-state (enum) = completed' || fail "job $id did not print after the restart"
    [[ -n $(ls "$APP_SPOOL"/out/job"$id"-*.prn 2>/dev/null) ]] || fail "job $id completed without output"
done
echo "after the restart: jobs ${ids[*]} printed"
new=$(submit "$WORK/photo.jpg" image/jpeg -d jobname=after)
((new > ${ids[4]})) || fail "job id $new given again after the restart"
wait_job "$new" | grep -q 'job-state (enum) = completed' || fail "the new job did not print"
echo "after the restart: new job $new"

bad=$(find "$WORK/app" -perm /077 ! -type l | grep -v '/stdout$\|/stderr$' || true)
[[ -z $bad ]] || fail "readable by others: $bad"

# stop_within_10s WHAT: SIGTERM, and the app must be gone within 10 s.
stop_within_10s() {
    local start
    start=$(date +%s%N)
    kill -TERM "$APP_PID"
    for _ in $(seq 100); do
        app_alive || break
        sleep 0.1
    done
    app_alive && fail "SIGTERM did not stop the app within 10 s $1"
    wait "$APP_PID" 2>/dev/null || true
    echo "SIGTERM $1: stopped in $((($(date +%s%N) - start) / 1000000)) ms"
}
stop_within_10s "with no job"

# SIGTERM while a job waits for a printer that is not there and another
# waits behind it: the app stops within seconds all the same, and both
# print at the next start.
app_start app --device "$absent"
waiting=()
for i in 1 2; do
    id=$(submit "$WORK/photo.jpg" image/jpeg -d "jobname=stopped$i")
    [[ -n $id ]] || fail "job stopped$i refused"
    waiting+=("$id")
done
for _ in $(seq 100); do
    grep -q "\[Job ${waiting[0]}\] Starting print job" "$APP_SPOOL/log" && break
    sleep 0.1
done
stop_within_10s "with a job waiting for the printer"
app_start app --device auto
for id in "${waiting[@]}"; do
    wait_job "$id" | grep -q 'job-state (enum) = completed' || fail "job $id did not print after the stop"
done
echo "after the stop: jobs ${waiting[*]} printed"
echo PASS
