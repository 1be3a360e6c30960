#!/bin/bash
# Shows that the check of paths outside the tree fails on one planted in each
# form: the shared folder beside the tree, ".." past the top from a deep
# file and from a name of the top, an absolute path of this machine, a link
# out of the tree; while a ".." that stays inside, a made-up home folder and
# a system path pass it. Each is planted in a scratch copy of the tree (no
# git there, so every file counts), which must then fail the check.
set -euo pipefail
cd "$(dirname "$0")/.."
check=$PWD/scripts/outside_paths
# One level down, so that the folder beside the copy is a folder of its own.
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
scratch=$top/p
mkdir "$scratch"
git ls-files -z --cached --others --exclude-standard | grep -z -v -E '\.(mdb|accdb|xlsx|ico|png|svg|otf|ttf)$' | xargs -0 cp --parents -P -t "$scratch"
up=..

failed=0
# judge pass|fail WHAT PLANTED: runs the check on the scratch copy with the
# planted file in it, then removes the file.
judge() {
    local want=$1 what=$2 planted=$3 got out
    if out=$(python3 "$check" "$scratch" 2>&1); then got=pass; else got=fail; fi
    rm -f "$planted"
    if [ "$got" != "$want" ]; then
        echo "outside_paths self-test: $what should $want the check, it did $got"
        echo "$out" | sed 's/^/    /'
        failed=1
    fi
}
expect() { # expect pass|fail FILE CONTENT
    mkdir -p "$(dirname "$scratch/$2")"
    printf '%s\n' "$3" >"$scratch/$2"
    judge "$1" "$2 with '$3'" "$scratch/$2"
}

expect pass tests/planted.cpp ''
expect fail Makefile.planted "PEERS ?= $up/shared/peers"
expect fail tests/tools/planted.cpp "const char* root = \"$up/shared/fixtures\";"
expect fail tests/tools/planted.cpp "return fs::path(\"$up/$up/$up/fixtures\");"
expect fail planted.cmake "set(F \"\${CMAKE_SOURCE_DIR}/$up/data\")"
expect fail scripts/planted.sh "cd \"\$(dirname \"\$0\")/$up/$up/elsewhere\""
expect fail tests/planted.cpp "const char* data = \"$top/shared/fixtures\";"
expect fail tests/planted.cpp "const char* data = \"$scratch/tests/fixtures\";"
if [ -n "${HOME:-}" ] && [ "$HOME" != / ]; then
    expect fail tests/planted.cpp "const char* cache = \"$HOME/.cache/tally\";"
fi
expect pass tests/tools/planted.cpp "return fs::path(\"$up/$up/tests/fixtures\");"
expect pass scripts/planted.sh "cd \"\$(dirname \"\$0\")/$up\""
expect pass tests/planted.cpp 'const char* home = "/home/nobody-here/项目";'
expect pass tests/planted.cpp 'const char* python = "/usr/bin/python3";'

# Links: out of the tree, absolute, and one that stays inside.
link_case() { # link_case pass|fail LINK TARGET
    ln -s "$3" "$scratch/$2"
    judge "$1" "a link $2 -> $3" "$scratch/$2"
}
link_case fail fuzz/corpus/planted.mdb "$up/$up/$up/shared/fixtures/access/testV2010.accdb"
link_case fail fuzz/corpus/planted.mdb "$scratch/tests/fixtures/access/testV2010.accdb"
link_case pass fuzz/corpus/planted.mdb "$up/$up/tests/fixtures/access/testV2010.accdb"

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "outside_paths self-test: every planted path outside the tree failed the check"
