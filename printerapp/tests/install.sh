#!/usr/bin/env bash
# cmake --install into a staging root (DESTDIR): the app, the driver beside it,
# the systemd unit (its own user), the sysusers entry and the udev rule;
# the installed app prints a photo with the driver it was installed with.
source "$(dirname "$0")/lib.sh"
: "${BUILD:?}" "${ZR80DECODE:?}" "${PREFIX:?}"
DESTDIR=$WORK/root cmake --install "$BUILD" >"$WORK/install.log" || fail "cmake --install failed"
prefix=$WORK/root$PREFIX
installed=$prefix/libexec/zr80/zr80-printer-app
for f in "$installed" "$prefix/libexec/zr80/zr80rend.dll" \
    "$prefix/lib/systemd/system/zr80-printer-app.service" \
    "$prefix/lib/sysusers.d/zr80-printer-app.conf" "$prefix/lib/udev/rules.d/70-zr80-printer.rules"; do
    [[ -e $f ]] || fail "not installed: $f"
done
unit=$prefix/lib/systemd/system/zr80-printer-app.service
grep -q "^ExecStart=$PREFIX/libexec/zr80/zr80-printer-app " "$unit" || fail "the unit does not start the installed app"
grep -q '^User=zr80$' "$unit" || fail "the unit does not run as the zr80 user"
grep -q '^UMask=0077$' "$unit" || fail "the unit leaves the app's files readable by others"
grep -q '^@include common-auth$' "$WORK/root/etc/pam.d/zr80-printer-app" || fail "no PAM service of the logins"
grep -q 'GROUP="zr80"' "$prefix/lib/udev/rules.d/70-zr80-printer.rules" || fail "the rule gives the device to no one"

APP=$installed
app_start installed
convert -size 900x600 plasma:fractal -seed 11 -quality 90 "$WORK/photo.jpg"
job=$(submit "$WORK/photo.jpg" image/jpeg -d jobname=installed)
[[ -n $job ]] || fail "the installed app refused the job"
wait_job "$job" | grep -q 'job-state (enum) = completed' || fail "the installed app did not print"
"$ZR80DECODE" "$(output_of installed)" >/dev/null || fail "the installed app's stream is not valid"
echo PASS
