#!/usr/bin/env bash
# install-files.sh BUILD REPO APP-BUILT [VAR=VALUE...]: what cmake --install
# puts on a machine is what the Debian packages ship. The hosted tree is
# installed into a folder of its own, its paths are moved as debian/rules
# moves them (each -D...DIR= given there to the configure step, against the
# tree's own VALUE of that VAR), and then every file must be claimed by a
# line of a debian/*.install and every line must claim a file: dh_install
# and dh_missing stop a package build on either.
set -euo pipefail
build=$1 repo=$2 app_built=$3
shift 3
if [[ $app_built != 1 ]]; then
    echo "SKIPPED: this tree has no printer application (PAPPL was not found)"
    exit 77
fi
declare -A tree_dirs
for a in "$@"; do tree_dirs[${a%%=*}]=${a#*=}; done
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$dest.log" 2>&1 ||
    { cat "$dest.log"; rm -f "$dest.log"; echo "FAIL: cmake --install failed"; exit 1; }
rm -f "$dest.log"

# An install folder as a path below the root: relative ones are under the
# prefix.
below_root() { [[ $1 == /* ]] && echo "${1#/}" || echo "usr/$1"; }
moves=()
while read -r var value; do
    tree=${tree_dirs[$var]:-}
    [[ -n $tree ]] || { echo "FAIL: debian/rules sets $var, which this test is not given"; exit 1; }
    moves+=("$(below_root "$tree")" "$(below_root "$value")")
done < <(grep -oE -- '-D[A-Z0-9_]*DIR=[^ \\]+' "$repo/debian/rules" | sed 's/^-D//; s/=/ /')

claims=()
for f in "$repo"/debian/*.install; do
    while read -r pattern _; do
        [[ -n $pattern && $pattern != \#* ]] && claims+=("$pattern")
    done <"$f"
done

status=0
used=()
while IFS= read -r file; do
    for ((i = 0; i < ${#moves[@]}; i += 2)); do
        if [[ $file == "${moves[i]}"/* ]]; then
            file=${moves[i + 1]}/${file#"${moves[i]}"/}
            break
        fi
    done
    claimed=0
    for ((i = 0; i < ${#claims[@]}; i++)); do
        # shellcheck disable=SC2053 # the claims are globs
        if [[ $file == ${claims[i]} ]]; then
            claimed=1
            used[i]=1
        fi
    done
    ((claimed)) || {
        echo "FAIL: cmake --install installs $file, which no debian/*.install ships"
        status=1
    }
done < <(cd "$dest" && find . -type f -o -type l | sed 's|^\./||' | sort)
for ((i = 0; i < ${#claims[@]}; i++)); do
    [[ -n ${used[i]:-} ]] || {
        echo "FAIL: debian/*.install ships ${claims[i]}, which cmake --install does not install"
        status=1
    }
done
((status == 0)) && echo "PASS: every file cmake --install installs is in a package, and every line of debian/*.install ships one"
exit $status
