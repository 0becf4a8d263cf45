#!/usr/bin/env bash
# check-options.sh PAGE PROGRAM: the options PROGRAM --help lists and the
# options the rendered PAGE's OPTIONS section describes are the same; each
# one missing on either side is named. A program with sub-commands: the
# options every "PROGRAM SUB --help" lists, together, are the ones the
# page's SUB-COMMAND OPTIONS section describes.
set -euo pipefail
page=$1 program=$2

# CLI11's help: an option line starts with two spaces and its names joined
# by commas ("  -o,--output TEXT REQUIRED   ..."); the first word holds them.
options_of_help() {
    awk '/^Options:/ { on = 1; next } /^[A-Z][a-z]*:/ { on = 0 } on && /^  -/ {
        n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i] }' | sort -u
}
help=$("$program" --help)
from_help=$(options_of_help <<<"$help")
[[ -n $from_help ]] || { echo "FAIL: $program --help lists no options"; exit 1; }

# The page as man shows it, in plain ASCII on lines too long to be broken:
# the tag of an item under SECTION starts a line indented by seven spaces
# ("       -o, --output FILE"; a short one has its text beside it), and its
# names are the words up to the first that is not one.
text=$(groff -man -Tascii -P-cbou -rLL=1000n "$page" 2>&1)
options_of_page() { # SECTION
    awk -v section="$1" '/^[A-Z]/ { on = ($0 == section); next }
        on && /^       -/ { sub(/^ +/, ""); n = split($0, words, /,? +/)
            for (i = 1; i <= n && words[i] ~ /^--?[A-Za-z0-9]/; i++) print words[i] }' \
        <<<"$text" | sort -u
}
from_page=$(options_of_page OPTIONS)

status=0
compare() { # WHAT-LISTS SECTION HELP-LIST PAGE-LIST
    while IFS= read -r o; do
        [[ -n $o ]] || continue
        echo "FAIL: $1 lists $o, which $(basename "$page")'s $2 does not describe"
        status=1
    done < <(comm -23 <(echo "$3") <(echo "$4"))
    while IFS= read -r o; do
        [[ -n $o ]] || continue
        echo "FAIL: $(basename "$page")'s $2 describes $o, which $1 does not list"
        status=1
    done < <(comm -13 <(echo "$3") <(echo "$4"))
}
compare "$program --help" OPTIONS "$from_help" "$from_page"
subcommands=$(awk '/^Subcommands:/ { on = 1; next } /^[A-Z][a-z]*:/ { on = 0 } on && /^  [a-z]/ { print $1 }' <<<"$help")
if [[ -n $subcommands ]]; then
    sub_help=$(for sub in $subcommands; do "$program" "$sub" --help | options_of_help; done | sort -u)
    compare "$program SUB --help" "SUB-COMMAND OPTIONS" "$sub_help" "$(options_of_page "SUB-COMMAND OPTIONS")"
    [[ -n $(options_of_page "SUB-COMMAND OPTIONS") ]] || { echo "FAIL: the page describes no sub-command options"; status=1; }
fi
summary="$(wc -l <<<"$from_help") options, as --help lists them"
[[ -z $subcommands ]] || summary+=", and $(wc -l <<<"$sub_help") of the sub-commands"
((status == 0)) && echo "PASS: $(basename "$page"): $summary"
exit $status
