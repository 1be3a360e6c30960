#!/bin/sh
# Installs the Tally Hawk package that the program downloaded and verified.
# The program starts a copy of this script with the package path as its only
# argument and then ends; the script runs in a session of its own with its
# output discarded, so it reports through its exit status only.
#
# It installs with apt-get, which also brings in missing dependencies, and
# asks for administrator rights through the desktop's usual dialog (pkexec,
# polkit) unless it already runs as root.
set -eu

if [ "$#" -ne 1 ]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
package=$1
case "$package" in
  /*.deb) ;;
  *) echo "update.sh: not an absolute path to a .deb: $package" >&2; exit 2 ;;
esac
[ -f "$package" ] || { echo "update.sh: no such file: $package" >&2; exit 2; }

if [ "$(id -u)" -eq 0 ]; then
  exec env DEBIAN_FRONTEND=noninteractive apt-get install -y "$package"
fi
if command -v pkexec >/dev/null 2>&1; then
  exec pkexec env DEBIAN_FRONTEND=noninteractive apt-get install -y "$package"
fi
echo "update.sh: pkexec is missing; install the package with: sudo apt install $package" >&2
exit 1
