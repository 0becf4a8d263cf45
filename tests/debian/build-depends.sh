#!/usr/bin/env bash
# build-depends.sh REPO: every package of ./zr80's hosted and serve lists is
# named in debian/control's Build-Depends; each one missing is named.
set -euo pipefail
repo=$1
# shellcheck source=../../zr80
source "$repo/zr80"
# The field's lines, then its relations: "name [(version)] [arch] [<profile>]"
# with alternatives after "|"; every name of them counts.
declared=$(awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
        on && /^[ \t]/ { print; next } { on = 0 }' "$repo/debian/control" |
    tr ',|' '\n\n' | sed -E 's/[[(<].*//; s/^[ \t]+//; s/[ \t]+$//' | grep -v '^$' | sort -u)
status=0
for p in "${hosted_packages[@]}" "${serve_packages[@]}"; do
    grep -qx -- "$p" <<<"$declared" || {
        echo "FAIL: debian/control's Build-Depends lacks $p, which ./zr80 installs for the build"
        status=1
    }
done
((status == 0)) && echo "PASS: Build-Depends names the $(($(wc -w <<<"${hosted_packages[*]} ${serve_packages[*]}"))) packages of the build"
exit $status
