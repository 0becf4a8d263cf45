#!/usr/bin/env bash
# check-options.sh PAGE PROGRAM: the options PROGRAM --help lists and the
# options the rendered PAGE's OPTIONS section describes are the same; each
# one missing on either side is named.
set -euo pipefail
page=$1 program=$2

# CLI11's help: an option line starts with two spaces and its names joined
# by commas ("  -o,--output TEXT REQUIRED   ..."); the first word holds them.
help=$("$program" --help)
from_help=$(awk '/^Options:/ { on = 1; next } on && /^  -/ {
        n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i] }' <<<"$help" | sort -u)
[[ -n $from_help ]] || { echo "FAIL: $program --help lists no options"; exit 1; }

# The page as man shows it, in plain ASCII on lines too long to be broken:
# the tag of an item under OPTIONS starts a line indented by seven spaces
# ("       -o, --output FILE"; a short one has its text beside it), and its
# names are the words up to the first that is not one.
text=$(groff -man -Tascii -P-cbou -rLL=1000n "$page" 2>&1)
from_page=$(awk '/^[A-Z]/ { on = ($0 == "OPTIONS"); next }
        on && /^       -/ { sub(/^ +/, ""); n = split($0, words, /,? +/)
            for (i = 1; i <= n && words[i] ~ /^--?[A-Za-z0-9]/; i++) print words[i] }' \
    <<<"$text" | sort -u)

status=0
while IFS= read -r o; do
    echo "FAIL: $program --help lists $o, which $(basename "$page") does not describe"
    status=1
done < <(comm -23 <(echo "$from_help") <(echo "$from_page"))
while IFS= read -r o; do
    echo "FAIL: $(basename "$page") describes $o, which $program --help does not list"
    status=1
done < <(comm -13 <(echo "$from_help") <(echo "$from_page"))
((status == 0)) && echo "PASS: $(basename "$page"): $(wc -l <<<"$from_help") options, as --help lists them"
exit $status
