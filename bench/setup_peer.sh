#!/usr/bin/env bash
# Sets up the Polars peer outside the project tree: copies the peer's folder
# to a scratch folder and installs its npm packages at the versions its
# package.json pins. Usage: setup_peer.sh PEERS_DIR SCRATCH_DIR
# The peer then lives in SCRATCH_DIR/peers; an install of the same
# package.json is reused.
set -euo pipefail
peers=${1:?peers folder}
scratch=${2:?scratch folder}
[ -f "$peers/polars_peer.mjs" ] || { echo "no polars_peer.mjs in $peers" >&2; exit 1; }
command -v node >/dev/null && command -v npm >/dev/null || { echo "node and npm are needed" >&2; exit 1; }
target="$scratch/peers"
mkdir -p "$target"
if [ -d "$target/node_modules" ] && cmp -s "$peers/package.json" "$target/package.json"; then
    cp "$peers"/*.mjs "$peers"/*.json "$target"/
else
    rm -rf "$target"
    mkdir -p "$target"
    cp -r "$peers"/. "$target"/
    (cd "$target" && npm install --no-audit --no-fund --loglevel=error)
fi
(cd "$target" && node polars_peer.mjs --help >/dev/null)
echo "peer ready in $target"
