#!/usr/bin/env bash
# Many clients at once, as a shared printer gets them: 50 jobs (JPEG, PNG
# and PWG raster, by Print-Job and by Create-Job with Send-Document, beside
# Validate-Jobs) sent together, some cancelled while they wait or print.
# Every job the app accepted ends completed, canceled, or aborted with a
# reason; every completed job's output is a stream zr80decode accepts and
# no other job leaves one; the app stays up. A raster document that comes
# while another job prints is answered server-error-busy by PAPPL 1.3.1
# itself (it prints raster as it arrives, never from the spool): that job
# was not accepted, and the client may send it again.
source "$(dirname "$0")/lib.sh"
: "${ZR80DECODE:?}"

JOBS=${LOAD_JOBS:-50}
convert -size 900x600 plasma:fractal -seed 5 -quality 90 "$WORK/photo.jpg"
convert -size 500x700 gradient:red-blue "$WORK/photo.png"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pwgraster -r300 -dcupsColorSpace=19 -dcupsBitsPerColor=8 \
    -sPAPERSIZE=a4 -dFIXEDMEDIA -sOutputFile="$WORK/page.pwg" \
    -c "0.2 0.5 0.7 setrgbcolor 50 50 400 600 rectfill showpage"

app_start app
# A hang shows as backtraces in this log, well within CTest's bound: no
# answer for a minute, or the whole test past five minutes.
app_watchdog "${LOAD_SECONDS:-300}" 60
out=$APP_SPOOL/out
mkdir -p "$WORK/clients"
pids=()
for i in $(seq "$JOBS"); do
    case $((i % 3)) in
    0) doc=$WORK/photo.jpg format=image/jpeg ;;
    1) doc=$WORK/photo.png format=image/png ;;
    2) doc=$WORK/page.pwg format=image/pwg-raster ;;
    esac
    test=print-job.test
    ((i % 4 == 0)) && test=create-send.test
    timeout 240 ipptool -tv -f "$doc" -d "format=$format" -d "jobname=load$i" "$APP_URI" \
        "$IPPDIR/$test" >"$WORK/clients/$i.txt" 2>&1 &
    pids+=($!)
    if ((i % 10 == 0)); then
        timeout 60 ipptool -t -d format=image/jpeg "$APP_URI" "$IPPDIR/validate-job.test" \
            >>"$WORK/clients/validate.txt" 2>&1 &
        pids+=($!)
    fi
done
STARTED_PIDS+=("${pids[@]}")

# Cancel every seventh job as it comes: some wait, some print, some are done.
# Only once its document is in: PAPPL 1.3.1 cancels a job whose document
# has not yet started to arrive and then makes it pending again when the
# document is in, outside its queue, where it stays for good (README).
cancelled=()
for id in $(seq 3 7 "$JOBS"); do
    # Refused while the job is not there yet, or once it has ended.
    for _ in $(seq 20); do
        if [[ $(ipp job-state.test -d "job=$id" 2>/dev/null) =~ job-state\ \(enum\)\ =\ (pending|processing) ]]; then
            ipp cancel-job.test -d "job=$id" >/dev/null 2>&1 && { cancelled+=("$id"); break; }
        fi
        sleep 0.05
    done
done
for pid in "${pids[@]}"; do
    wait "$pid" || true
done
app_alive || fail "the printer application died under the load"

accepted=() busy=0
for i in $(seq "$JOBS"); do
    f=$WORK/clients/$i.txt
    if [[ $(cat "$f") =~ job-id\ \(integer\)\ =\ ([0-9]+) ]] &&
        ! grep -q 'status-code = server-error-busy' "$f"; then
        accepted+=("${BASH_REMATCH[1]}")
    elif grep -q 'server-error-busy' "$f"; then
        busy=$((busy + 1))
    else
        cat "$f" >&2
        fail "client $i: neither accepted nor told the printer is busy"
    fi
done
grep -q 'FAIL' "$WORK/clients/validate.txt" && { cat "$WORK/clients/validate.txt" >&2; fail "Validate-Job failed"; }

completed=0 canceled=0 aborted=0 late=0
for id in "${accepted[@]}"; do
    state=$(wait_job "$id")
    files=("$out"/job"$id"-*.prn)
    case $state in
    *"job-state (enum) = completed"*)
        completed=$((completed + 1))
        [[ -f ${files[0]} ]] || fail "job $id completed without an output"
        "$ZR80DECODE" --json "${files[0]}" >/dev/null || fail "job $id: zr80decode rejects its stream"
        ;;
    *"job-state (enum) = canceled"*)
        canceled=$((canceled + 1))
        # Cancel-Job between the output's last byte and PAPPL ending the
        # job cancels a job that has printed: its output must then be whole.
        if [[ -e ${files[0]} ]]; then
            "$ZR80DECODE" --json "${files[0]}" >/dev/null || fail "cancelled job $id left part of a stream"
            late=$((late + 1))
        fi
        ;;
    *"job-state (enum) = aborted"*)
        aborted=$((aborted + 1))
        [[ $state == *job-state-message* ]] || fail "job $id aborted without a reason"
        [[ ! -e ${files[0]} ]] || fail "aborted job $id left an output"
        echo "job $id aborted: $(echo "$state" | sed -n 's/.*job-state-message (textWithoutLanguage) = //p')"
        ;;
    *) fail "job $id did not end: $state" ;;
    esac
done
ls "$out"/.job* >/dev/null 2>&1 && fail "a partial output was left behind"
ls "$APP_SPOOL"/zr80-job* >/dev/null 2>&1 && fail "a job's rendering was left in the spool"
app_alive || fail "the printer application died"
twice=$(grep -c 'PAPPL started this job a second time' "$APP_SPOOL/log" || true)
echo "$JOBS clients: ${#accepted[@]} accepted ($completed completed, $canceled canceled," \
    "$aborted aborted; $late cancelled once printed), $busy told busy; cancel asked of ${#cancelled[@]}; jobs PAPPL started twice: $twice"
((completed > 0)) || fail "no job printed"
echo PASS
