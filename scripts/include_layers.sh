#!/bin/bash
# Lists the includes between the layer folders ("from -> to  count") and fails
# on one that goes upwards: a folder includes only from the folders before it.
# Every include form that compiles counts: "dir/x.h" and <dir/x.h>, a path
# through "../", spaces before or after the "#".
#   usage: scripts/include_layers.sh [ROOT]   (default: this tree)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
layers=(text threads feedback io engine xlsx names prepare checks tools app)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

# The sources of the layer folders: those git knows of (new ones included),
# or every one when the tree is not a git checkout.
sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files --cached --others --exclude-standard -- "${layers[@]/%//}" | grep -E '\.(cpp|h)$' || true
    else
        for d in "${layers[@]}"; do
            [ -d "$d" ] && find "$d" -type f \( -name '*.cpp' -o -name '*.h' \)
        done
    fi
}

# Each include as "file<TAB>path"; then the folder the path lands in, seen
# from the tree's top: a path starting with "." is taken from the including
# file's folder, any other from the top (the include path the build gives).
edges=$(sources | tr '\n' '\0' | xargs -0 -r grep -HoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+[>"]' |
    sed -E 's/:[^<"]*[<"]/\t/; s/[>"]$//' |
    awk -F '\t' '
        {
            file = $1; path = $2
            if (path !~ /\//) next
            if (path ~ /^\./) { dir = file; sub(/\/[^\/]*$/, "", dir); path = dir "/" path }
            n = split(path, part, "/"); depth = 0
            for (i = 1; i <= n; i++) {
                if (part[i] == "" || part[i] == ".") continue
                if (part[i] == "..") { if (depth > 0) depth--; continue }
                kept[++depth] = part[i]
            }
            from = file; sub(/\/.*/, "", from)
            if (depth > 1 && kept[1] != from) print from " -> " kept[1]
        }' | sort | uniq -c | awk '{print $2, $3, $4, " " $1}')

status=0
while read -r from _ to count; do
    if [[ -z $from || -z ${rank[$to]:-} ]]; then continue; fi
    mark=""
    if ((rank[$to] > rank[$from])); then
        mark="  <- upwards"
        status=1
    fi
    echo "$from -> $to  $count$mark"
done <<<"$edges"
exit $status
