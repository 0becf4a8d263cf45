#!/usr/bin/env bash
# Sharing on a network of two namespaces joined by a veth pair, each with
# its own D-Bus and Avahi and addresses that exist only inside them: from
# the client side the shared printer is found (ippfind, avahi-browse,
# driverless) with a TXT record that matches what it serves, changes need
# the admin group's login over TLS, a second printer of the same name is
# renamed and says so, a localhost-only printer is not advertised, and a
# cupsd on the client prints 2 copies of a JPEG and of a PDF through it.
source "$(dirname "$0")/lib.sh"
for tool in unshare nsenter ip dbus-daemon avahi-daemon avahi-browse ippfind driverless openssl; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[[ $(id -u) == 0 ]] || skip "network namespaces need root"
unshare -n -m -u --propagation private true 2>/dev/null ||
    skip "no network, mount and UTS namespaces can be made here (unshare -n -m -u)"

declare -A NS_PID
# ns_make NAME ADDRESS: a network, mount and UTS namespace held by a sleeping
# process, with /run of its own, its host name and its own D-Bus and Avahi.
ns_make() {
    local name=$1
    unshare -n -m -u --propagation private sleep 3600 &
    NS_PID[$name]=$!
    STARTED_PIDS+=($!)
    for _ in $(seq 50); do
        [[ $(readlink "/proc/$!/ns/net") != $(readlink /proc/self/ns/net) ]] && return
        sleep 0.1
    done
    fail "the namespace $name was not made"
}
ns() { # NAME COMMAND...: runs the command inside the namespace
    local name=$1
    shift
    nsenter -t "${NS_PID[$name]}" -n -m -u "$@"
}
ns_daemons() { # NAME INTERFACE
    local name=$1 interface=$2 dir=$WORK/$1-etc
    mkdir -p "$dir"
    ns "$name" mount -t tmpfs tmpfs /run
    ns "$name" mkdir -p /run/dbus /run/avahi-daemon
    ns "$name" hostname "zr80-$name"
    cat >"$dir/dbus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
    cat >"$dir/avahi.conf" <<CONF
[server]
host-name=zr80-$name
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=$interface
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
    # nsenter itself, not the ns function: $! must be the daemon, which
    # nsenter becomes, or the cleanup would stop a subshell and leave it.
    nsenter -t "${NS_PID[$name]}" -n -m -u dbus-daemon --config-file="$dir/dbus.conf" --nofork --nopidfile \
        >"$dir/dbus.log" 2>&1 &
    STARTED_PIDS+=($!)
    for _ in $(seq 50); do
        ns "$name" test -S /run/dbus/system_bus_socket && break
        sleep 0.1
    done
    nsenter -t "${NS_PID[$name]}" -n -m -u avahi-daemon --no-chroot --no-drop-root --no-rlimits -f "$dir/avahi.conf" \
        >"$dir/avahi.log" 2>&1 &
    STARTED_PIDS+=($!)
    for _ in $(seq 100); do
        ns "$name" avahi-browse -at >/dev/null 2>&1 && return
        sleep 0.1
    done
    cat "$dir/avahi.log" >&2
    fail "Avahi did not start in $name"
}

ns_make srv
ns_make cli
ns srv ip link add zr80s type veth peer name zr80c netns "${NS_PID[cli]}" ||
    skip "no veth pair can be made between the namespaces"
ns srv ip addr add 192.0.2.1/24 dev zr80s
ns cli ip addr add 192.0.2.2/24 dev zr80c
for n in srv cli; do
    ns "$n" ip link set lo up
done
ns srv ip link set zr80s up
ns cli ip link set zr80c up
ns_daemons srv zr80s
ns_daemons cli zr80c
# The system's TLS key folder stays out of reach: a key made there would
# be the app's fault, and it must not outlive the test.
ns srv mount -t tmpfs tmpfs /etc/cups/ssl
# The server's logins: a PAM service and accounts of the test's own.
login_files "$WORK/srv-etc/login"
for f in pam.d passwd shadow group; do
    ns srv mount --bind "$WORK/srv-etc/login/$f" "/etc/$f"
done

APP_RUN=(nsenter -t "${NS_PID[srv]}" -n -m -u)
name="ZR8000D Test"
app_start shared --listen '*' --name "$name"
shared_uri=$APP_URI
shared_port=$APP_PORT
[[ $shared_uri == "ipp://zr80-srv.local:$shared_port/ipp/print" ]] ||
    fail "the shared app prints $shared_uri, not a URI of the machine's own name"
app_start hidden --listen localhost --name "ZR8000D Hidden"
app_start twin --listen '*' --name "$name"
grep -qF "another printer on the network is called \"$name\"; this one is advertised as \"$name (2)\"" \
    "$APP_SPOOL/stderr" || { cat "$APP_SPOOL/stderr" >&2; fail "the second printer of the same name did not say it was renamed"; }

# What the client sees: both shared printers on ipp and ipps, their TXT
# records, and nothing of the localhost-only one.
sleep 2
browse() { # TYPE: avahi-browse's resolved records, one a line
    # avahi-browse -p writes the bytes of names outside letters and digits
    # as three decimal digits after a backslash.
    ns cli timeout 20 avahi-browse -rtpk "$1" 2>/dev/null | grep '^=' |
        perl -pe 's/\\(\d{3})/chr($1)/ge' || true
}
ipp_records=$(browse _ipp._tcp)
ipps_records=$(browse _ipps._tcp)
echo "$ipp_records" >"$WORK/ipp-records.txt"
echo "$ipps_records" >"$WORK/ipps-records.txt"
for type in ipp ipps; do
    records=$ipp_records
    [[ $type == ipps ]] && records=$ipps_records
    for n in "$name" "$name (2)"; do
        grep -qF ";$n;_$type._tcp;" <<<"$records" || fail "_$type._tcp: \"$n\" is not advertised"
    done
    grep -qF "Hidden" <<<"$records" && fail "_$type._tcp: the localhost-only printer is advertised"
done
grep -qF "Hidden" <(ns srv timeout 20 avahi-browse -atpk 2>/dev/null) &&
    fail "the localhost-only printer is advertised on its own machine"
found=$(ns cli timeout 30 ippfind -T 5 _ipp._tcp 2>/dev/null || true)
# The record names the printer's own path (/ipp/print, which the app prints,
# is the default printer's too).
grep -q "^ipp://zr80-srv.local:$shared_port/ipp/print/ZR8000D_Test$" <<<"$found" ||
    fail "ippfind does not find the printer: $found"
listed=$(ns cli timeout 30 driverless 2>/dev/null || true)
grep -qi "zr8000d" <<<"$listed" || fail "driverless does not list the printer: $listed"

# The TXT record of the first printer against its own attributes.
record=$(grep -F ";$name;_ipp._tcp;" <<<"$ipp_records" | head -n 1)
attrs=$(ns cli timeout 30 ipptool -tv "ipp://192.0.2.1:$shared_port/ipp/print" "$IPPDIR/get-printer.test")
txt() { grep -o "\"$1=[^\"]*\"" <<<"$record" | head -n 1 | sed "s/^\"$1=//; s/\"$//"; }
attr() { grep -m1 " $1 (" <<<"$attrs" | sed 's/^[^=]*= //'; }
[[ $(txt rp) == ipp/print/ZR8000D_Test ]] || fail "TXT rp is $(txt rp)"
[[ $(txt ty) == "$(attr printer-make-and-model)" ]] || fail "TXT ty $(txt ty) is not $(attr printer-make-and-model)"
[[ "urn:uuid:$(txt UUID)" == "$(attr printer-uuid)" ]] || fail "TXT UUID $(txt UUID) is not $(attr printer-uuid)"
# pdl names the formats; application/octet-stream (detect it) is none.
formats=$(attr document-format-supported | sed 's/application\/octet-stream,//')
[[ $(txt pdl) == "$formats" ]] || fail "TXT pdl $(txt pdl) is not document-format-supported $formats"
[[ $(txt URF) == "$(attr urf-supported)" ]] || fail "TXT URF $(txt URF) is not $(attr urf-supported)"
[[ -n $(txt TLS) ]] || fail "TXT has no TLS, but the printer offers ipps"
grep -q 'uri-security-supported (1setOf keyword) = none,tls' <<<"$attrs" ||
    fail "the printer does not say it offers TLS: $(attr uri-security-supported)"

# Changes from the network need the admin group's login, given over TLS.
set_location() { # URI: the status of Set-Printer-Attributes
    { ns cli timeout 30 ipptool -tv "$1" "$IPPDIR/set-location.test" </dev/null || true; } |
        grep -o 'status-code = [a-z-]*' | sed 's/.* = //'
}
admin=zr80admin:$TEST_PASSWORD
while read -r uri expected; do
    got=$(set_location "$uri")
    [[ $got == "$expected" ]] || fail "Set-Printer-Attributes at $uri: $got, expected $expected"
done <<CASES
ipp://192.0.2.1:$shared_port/ipp/print client-error-not-authenticated
ipps://192.0.2.1:$shared_port/ipp/print client-error-not-authenticated
ipps://zr80guest:$TEST_PASSWORD@192.0.2.1:$shared_port/ipp/print client-error-forbidden
ipps://$admin@192.0.2.1:$shared_port/ipp/print successful-ok
CASES
web() { # USER SCHEME PATH: the HTTP status of a page from the client
    ns cli timeout 30 curl -sk -o /dev/null -w '%{http_code}' ${1:+-u "$1"} "$2://192.0.2.1:$shared_port$3"
}
[[ $(web "" https /config) == 401 ]] || fail "/config opens over https without a login"
[[ $(web "$admin" https /config) == 200 ]] || fail "/config does not open with the admin's login"
got=$(web "$admin" http /config)
[[ $got != 200 ]] || fail "/config takes a password over plain http from the network"
[[ $(web "" http /) == 200 ]] || fail "the printer's page is not open"
[[ -n $(ls "$WORK/shared/.cups/ssl/"*.crt 2>/dev/null) ]] || fail "the TLS certificate is not in the app's own folder"
[[ -z $(ns srv ls /etc/cups/ssl) ]] || fail "the app made TLS keys in /etc/cups/ssl: $(ns srv ls /etc/cups/ssl)"

# A cupsd on the client prints as a user's would: a queue made by lpadmin
# -m everywhere on the URI the app printed, lp -n 2 of a JPEG and of a PDF
# page on A4, each two copies by the driver's rule (one page the printer
# repeats).
APP_SPOOL=$WORK/shared
cups_start nsenter -t "${NS_PID[cli]}" -n -m -u
cups_queue "$shared_uri"
convert -size 1800x1200 plasma:fractal -seed 7 -quality 92 "$WORK/photo.jpg"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sPAPERSIZE=a4 -dFIXEDMEDIA \
    -sOutputFile="$WORK/page.pdf" -c "0.2 0.5 0.8 setrgbcolor 50 50 495 742 rectfill showpage"
for kind in jpeg pdf; do
    file=$WORK/photo.jpg
    [[ $kind == pdf ]] && file=$WORK/page.pdf
    lp_job "client-$kind" "$file" -o media=iso_a4_210x297mm -n 2
    expect "client-$kind" A4 false 2 1
done
echo "the client's CUPS: lp -n 2 of a JPEG and a PDF, each one A4 page of 2 copies"
echo PASS
