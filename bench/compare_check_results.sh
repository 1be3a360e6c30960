#!/usr/bin/env bash
# Runs two builds' bench_checks on the same generated data and compares every
# result file they keep, byte for byte.
# Usage: compare_check_results.sh BENCH_CHECKS_A BENCH_CHECKS_B [rows] [scratch]
set -euo pipefail
a=${1:?first bench_checks}
b=${2:?second bench_checks}
rows=${3:-1000000}
scratch=${4:-$(mktemp -d)}
mkdir -p "$scratch"
for side in a b; do
    rm -rf "$scratch/$side"
    bin=$a
    [ "$side" = b ] && bin=$b
    BENCH_CHECKS_DIR="$scratch/$side" "$bin" "$rows" > "$scratch/$side.log"
done
# The kept results of each check, and the batches' and the tools' outputs.
for side in a b; do
    (cd "$scratch/$side" && find kept 检查结果 匹配结果 -type f 2>/dev/null | sort) > "$scratch/$side.files"
done
if ! cmp -s "$scratch/a.files" "$scratch/b.files"; then
    echo "the result files differ in name:"
    diff "$scratch/a.files" "$scratch/b.files" || true
    exit 1
fi
status=0
while read -r f; do
    cmp -s "$scratch/a/$f" "$scratch/b/$f" || { echo "differs: $f"; status=1; }
done < "$scratch/a.files"
echo "$(wc -l < "$scratch/a.files") result files compared in $scratch: $([ $status = 0 ] && echo identical || echo DIFFERENT)"
exit $status
