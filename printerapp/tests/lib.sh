# Shared by the printer application's tests: start the app on a free
# loopback port with its own spool folder, talk to it with ipptool, stop
# everything that was started. Every command that waits is bounded.
#
# Environment (set by CTest): APP (zr80-printer-app), ZR80PRINT, ZR80DECODE,
# WORK (a folder of this test in the build tree), IPPDIR (our .test files).
set -euo pipefail

: "${APP:?}" "${WORK:?}" "${IPPDIR:?}"
rm -rf "$WORK"
mkdir -p "$WORK"
APP_PID=""
APP_RUN=() # a command the app runs under (ns NAME, say)
STARTED_PIDS=()

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cleanup() {
    local status=$? pid
    for pid in "${STARTED_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${STARTED_PIDS[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # A test that passed keeps its logs but not the streams and pages it
    # printed: over the whole suite they come to several GB in every build
    # tree. A failed one keeps everything to look at.
    if ((status == 0)); then
        find "$WORK" -type f \( -name '*.prn' -o -name '*.zr80' -o -name '*.ppm' -o -name '*.pwg' \) \
            -delete 2>/dev/null || true
    fi
}
trap cleanup EXIT

# skip REASON: this test cannot run here; CTest counts exit 77 as skipped.
skip() {
    echo "SKIP: $*" >&2
    exit 77
}

# login_sandbox: the rest of the test runs in a mount namespace of its own in
# which /etc/pam.d holds only the app's PAM service (pam_unix) and
# /etc/passwd, /etc/shadow and /etc/group add two users with the password
# $TEST_PASSWORD: zr80admin, in the lpadmin group, and zr80guest, not in it.
# Nothing outside the namespace sees any of it.
TEST_PASSWORD=zr80-test-secret
login_sandbox() {
    if [[ -z ${ZR80_LOGIN_SANDBOX:-} ]]; then
        unshare -m --propagation private true 2>/dev/null ||
            skip "no mount namespace can be made here (unshare -m), so no PAM service of the test's own"
        ZR80_LOGIN_SANDBOX=1 exec unshare -m --propagation private bash "$0" "$@"
    fi
    login_files "$WORK/etc"
    local f
    for f in pam.d passwd shadow group; do
        mount --bind "$WORK/etc/$f" "/etc/$f" || skip "cannot mount over /etc/$f in the test's namespace"
    done
}

# login_files DIR: the PAM service and account files login_sandbox mounts.
login_files() {
    local etc=$1 hash
    mkdir -p "$etc/pam.d"
    printf 'auth required pam_unix.so\naccount required pam_unix.so\n' >"$etc/pam.d/zr80-printer-app"
    hash=$(openssl passwd -6 "$TEST_PASSWORD")
    cp /etc/passwd /etc/shadow /etc/group "$etc/"
    printf 'zr80admin:x:64001:64001::/nonexistent:/usr/sbin/nologin\nzr80guest:x:64002:64002::/nonexistent:/usr/sbin/nologin\n' >>"$etc/passwd"
    printf 'zr80admin:%s:19000:0:99999:7:::\nzr80guest:%s:19000:0:99999:7:::\n' "$hash" "$hash" >>"$etc/shadow"
    grep -q '^lpadmin:' "$etc/group" || echo 'lpadmin:x:64000:' >>"$etc/group"
    sed -i '/^lpadmin:/{s/$/,zr80admin/; s/:,/:/}' "$etc/group"
    printf 'zr80admin:x:64001:\nzr80guest:x:64002:\n' >>"$etc/group"
}

# A port nobody listens on, from a range clear of the usual services.
free_port() {
    local port
    for _ in $(seq 50); do
        port=$((20000 + RANDOM % 20000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    fail "no free port"
}

# app_start NAME [APP OPTIONS...]: starts an app with spool $WORK/NAME and
# waits (20 s at most) for the URI line; sets APP_PID, APP_URI, APP_SPOOL.
app_start() {
    local name=$1
    shift
    APP_SPOOL=$WORK/$name
    mkdir -p "$APP_SPOOL"
    local port try
    for try in 1 2 3; do
        port=$(free_port)
        "${APP_RUN[@]}" "$APP" --spool "$APP_SPOOL" --port "$port" --log "$APP_SPOOL/log" "$@" \
            >"$APP_SPOOL/stdout" 2>"$APP_SPOOL/stderr" &
        APP_PID=$!
        STARTED_PIDS+=("$APP_PID")
        for _ in $(seq 200); do
            if grep -q '^ipp://' "$APP_SPOOL/stdout" 2>/dev/null; then
                APP_URI=$(grep -m1 '^ipp://' "$APP_SPOOL/stdout")
                APP_PORT=$port
                return 0
            fi
            kill -0 "$APP_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill -TERM "$APP_PID" 2>/dev/null || true
        wait "$APP_PID" 2>/dev/null || true
    done
    cat "$APP_SPOOL/stderr" >&2 || true
    fail "the printer application did not start"
}

app_alive() {
    kill -0 "$APP_PID" 2>/dev/null
}

# ipp FILE.test [ipptool -d NAME=VALUE...]: one of our test files against
# the running app; prints what its DISPLAY lines show.
ipp() {
    local test=$1
    shift
    timeout 120 ipptool -t "$@" "$APP_URI" "$IPPDIR/$test"
}

# submit FILE FORMAT [ipptool -d ...]: Print-Job; prints the job id, or
# nothing when the printer refused the job (its status on standard error).
submit() {
    local file=$1 format=$2
    shift 2
    local out
    out=$(ipp print-job.test -v -f "$file" -d "format=$format" "$@" || true)
    if [[ $out =~ job-id\ \(integer\)\ =\ ([0-9]+) ]]; then
        echo "${BASH_REMATCH[1]}"
    else
        echo "$out" >&2
    fi
}

# wait_job ID: waits for the job to end; prints its state, reasons and message.
wait_job() {
    ipp wait-job.test -d "job=$1" || true
}

# output_of NAME: the file device's output of the job named NAME (the
# app names it jobID-NAME.prn), or nothing when there is none.
output_of() {
    local files=("$APP_SPOOL"/out/job*-"$1".prn)
    [[ -e ${files[0]} ]] && echo "${files[0]}"
    return 0
}
