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
WATCHDOG_PID=""

fail() {
    [[ -s $WORK/hung ]] && echo "FAIL: $(cat "$WORK/hung") (backtraces above)" >&2
    echo "FAIL: $*" >&2
    # What the app said last, so that a failure seen once in CI can be read.
    if [[ -n ${APP_SPOOL:-} && -s $APP_SPOOL/log ]]; then
        echo "--- the app's log, last 40 lines:" >&2
        tail -n 40 "$APP_SPOOL/log" >&2
    fi
    exit 1
}

cleanup() {
    local status=$? pid
    # The watchdog first: an app stopping is not a hang.
    if [[ -n $WATCHDOG_PID ]]; then
        kill -TERM "$WATCHDOG_PID" 2>/dev/null || true
        wait "$WATCHDOG_PID" 2>/dev/null || true
    fi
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
    # A private cupsd's folder goes, its logs stay with the test's.
    if [[ -n ${CUPS_DIR:-} ]]; then
        cp -r "$CUPS_DIR/logs" "$WORK/cups-logs" 2>/dev/null || true
        rm -rf "$CUPS_DIR"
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

# app_backtraces: every thread's backtrace of the running app, into the
# test's log (standard error), to see where a hang waits.
app_backtraces() {
    echo "=== threads of the printer application (pid $APP_PID) ===" >&2
    timeout 120 gdb -batch -nx -p "$APP_PID" -ex 'set pagination off' -ex 'info threads' \
        -ex 'thread apply all bt' </dev/null >&2 2>&1 || echo "(gdb could not attach)" >&2
    echo "=== end of the threads ===" >&2
}

# app_watchdog DEADLINE BOUND: from now on the running app must answer an
# HTTP request within BOUND seconds, asked every few seconds, and the test
# must end within DEADLINE seconds. Otherwise every thread's
# backtrace goes into the test's log, the app is killed (so every client
# waiting on it ends at once) and the test fails saying which bound it was.
# A dead app is no hang: the test itself sees that.
app_watchdog() {
    local limit=$1 bound=$2 pid=$APP_PID base=http://localhost:$APP_PORT
    local deadline=$(($(date +%s) + limit))
    (
        # What it waits on runs in the background, so that the cleanup's
        # SIGTERM ends the watchdog at once, and its probe with it.
        child=""
        trap '[[ -n $child ]] && kill "$child" 2>/dev/null; exit 0' TERM
        while kill -0 "$pid" 2>/dev/null; do
            why="" asked=$(date +%T)
            # One of the app's own files: no printer's lock is taken for it.
            # (PAPPL 1.3.1's Get-Printer-Attributes can itself close a lock
            # cycle with a failing raster request.)
            timeout "$bound" curl -sf --max-time "$bound" -o /dev/null "$base/zr80/en.strings" \
                </dev/null &
            child=$!
            if ! wait "$child"; then
                kill -0 "$pid" 2>/dev/null || exit 0
                why="the printer application gave no answer within $bound s (asked at $asked)"
            elif (($(date +%s) > deadline)); then
                why="the test ran past its own bound of $limit s"
            fi
            if [[ -n $why ]]; then
                echo "$why" >"$WORK/hung"
                echo "WATCHDOG: $why" >&2
                APP_PID=$pid app_backtraces
                kill -KILL "$pid" 2>/dev/null
                exit 0
            fi
            sleep 3 &
            child=$!
            wait "$child" || true
        done
    ) &
    WATCHDOG_PID=$!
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

# cups_start [COMMAND...]: a private cupsd, run under COMMAND (nsenter ...,
# say; also every CUPS client here), its configuration, spool, cache and
# logs in a folder of its own, listening on a loopback port; nothing of
# /etc/cups. Sets CUPS_DIR, CUPS_SERVER and CUPS_RUN. cupsd runs its filters
# and backends as lp, which must reach the folder: it lives under the
# temporary folder, since the build tree may sit below a folder only its
# owner can enter (a clone in /root, say). The test must run as root.
cups_start() {
    CUPS_RUN=("$@")
    CUPS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zr80-cups.XXXXXX")
    local dir=$CUPS_DIR port
    mkdir -p "$dir"/{spool,cache,state,tmp,logs}
    chmod -R 0777 "$dir"
    port=$(free_port)
    cat >"$dir/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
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
    cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
AccessLog $dir/logs/access_log
ErrorLog $dir/logs/error_log
PageLog $dir/logs/page_log
Printcap $dir/printcap
FileDevice No
User lp
Group lp
SystemGroup root
CONF
    "${CUPS_RUN[@]}" cupsd -t -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/check.log" 2>&1 ||
        { cat "$dir/check.log"; fail "cupsd refuses the configuration"; }
    "${CUPS_RUN[@]}" cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
    STARTED_PIDS+=($!)
    CUPS_SERVER=127.0.0.1:$port
    for _ in $(seq 100); do
        # lpstat -r exits 0 either way: its words say whether it answered.
        [[ $("${CUPS_RUN[@]}" env LC_ALL=C lpstat -h "$CUPS_SERVER" -r 2>/dev/null) == "scheduler is running" ]] &&
            return
        sleep 0.2
    done
    fail "cupsd did not start"
}

# cups_queue URI: the queue zr80 on the printer at URI, made as a user
# would make it (lpadmin -m everywhere); its PPD is copied to $WORK/zr80.ppd.
cups_queue() {
    timeout 60 "${CUPS_RUN[@]}" lpadmin -h "$CUPS_SERVER" -p zr80 -v "$1" -m everywhere -E ||
        fail "lpadmin -m everywhere did not make the queue"
    for _ in $(seq 50); do
        [[ -s $CUPS_DIR/ppd/zr80.ppd ]] && break
        sleep 0.2
    done
    cp "$CUPS_DIR/ppd/zr80.ppd" "$WORK/zr80.ppd" 2>/dev/null || fail "the queue has no PPD"
}

# lp_job TITLE FILE [lp options...]: prints FILE through the queue, waits
# (2 min at most) for the app at $APP_SPOOL to end a job more, and decodes
# the stream it wrote into $WORK/TITLE.json.
lp_job() {
    local title=$1 file=$2 before
    shift 2
    before=$(grep -c -E '\] (Completed|Aborted|Canceled)' "$APP_SPOOL/log" || true)
    timeout 30 "${CUPS_RUN[@]}" lp -h "$CUPS_SERVER" -d zr80 -t "$title" "$@" "$file" >/dev/null ||
        fail "$title: lp refused the job"
    for _ in $(seq 240); do
        (($(grep -c -E '\] (Completed|Aborted|Canceled)' "$APP_SPOOL/log" || true) > before)) && break
        sleep 0.5
    done
    local stream
    stream=$(output_of "$title")
    [[ -s $stream ]] || { tail -n 40 "$CUPS_DIR/logs/error_log"; fail "$title: no stream on the device"; }
    decode "$title" "$stream"
}
decode() { # TITLE STREAM: zr80decode's JSON of the stream in $WORK/TITLE.json
    "$ZR80DECODE" --json "$2" >"$WORK/$1.json" || fail "$1: zr80decode rejects the stream"
    grep -q '"valid": true' "$WORK/$1.json" || fail "$1: the stream is not valid"
}
pages_of() { # TITLE PAPER ROTATED COPIES: how many pages have exactly that
    grep -c "\"paper\": \"$2\", \"rotated\": $3, \"copies\": $4," "$WORK/$1.json" || true
}
# expect TITLE PAPER ROTATED COPIES PAGES: the stream has PAGES pages, each so.
expect() {
    [[ $(pages_of "$1" "$2" "$3" "$4") == "$5" && $(grep -c '"page":' "$WORK/$1.json") == "$5" ]] ||
        { cat "$WORK/$1.json"; fail "$1: expected $5 $2 page(s), rotated $3, of $4 copies each"; }
}
