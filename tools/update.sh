#!/bin/sh
# Installs the Tally Hawk package that the program downloaded and verified.
# The program starts a copy of this script with the package path as its only
# argument and then ends; the script runs in a session of its own with its
# output discarded, so it reports through its exit status only.
#
# It installs with apt-get, which also brings in missing dependencies, and
# asks for administrator rights through the desktop's usual dialog (pkexec,
# polkit) unless it already runs as root.
#
# The program hands its private download folder, which holds the package and
# this copy, on to the script: the copy removes that folder when it ends.
# Run by hand, the script leaves every file as it is.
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

# The program's folder: named as it names them, holding this copy too.
folder=$(dirname "$package")
case "$(basename "$folder")" in
  tally_hawk_update_*)
    if [ "$(dirname "$0")" = "$folder" ]; then
      # apt-get is not exec'd below, so that this runs once it has ended.
      trap 'status=$?; rm -rf -- "$folder"; exit "$status"' EXIT
    fi
    ;;
esac

if [ "$(id -u)" -eq 0 ]; then
  env DEBIAN_FRONTEND=noninteractive apt-get install -y "$package"
  exit
fi
if command -v pkexec >/dev/null 2>&1; then
  pkexec env DEBIAN_FRONTEND=noninteractive apt-get install -y "$package"
  exit
fi
# The package stays for the install by hand the message asks for.
trap - EXIT
echo "update.sh: pkexec is missing; install the package with: sudo apt install $package" >&2
exit 1
