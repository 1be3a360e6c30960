#!/bin/bash
# Lists the includes between the layer folders ("from -> to  count") and fails
# on one that goes upwards: a folder includes only from the folders before it.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(text threads feedback io engine xlsx prepare checks tools app)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

edges=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | while read -r f; do
    from=${f%%/*}
    if [[ -z ${rank[$from]:-} ]]; then continue; fi
    { grep -ho '^#include "[a-z_]*/' "$f" || true; } | sed 's/^#include "//; s,/$,,' | while read -r to; do
        if [[ -n ${rank[$to]:-} && $to != "$from" ]]; then echo "$from -> $to"; fi
    done
done | sort | uniq -c | awk '{print $2, $3, $4, " " $1}')

status=0
while read -r from _ to count; do
    if [[ -z $from ]]; then continue; fi
    mark=""
    if ((rank[$to] > rank[$from])); then
        mark="  <- upwards"
        status=1
    fi
    echo "$from -> $to  $count$mark"
done <<<"$edges"
exit $status
