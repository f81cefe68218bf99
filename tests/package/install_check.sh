#!/bin/sh
# Builds the Debian package from the build tree, installs it into this machine, and starts the installed
# tevanu-admin on a fresh home (the user's ~/.local/share/tevanu). Skipped (77) where it cannot run.
# usage: install_check.sh BUILD_DIR
set -u
build=$1
[ "$(id -u)" -eq 0 ] || { echo "skipped: installing a package needs root"; exit 77; }
command -v dpkg >/dev/null && command -v cpack >/dev/null && command -v dpkg-shlibdeps >/dev/null ||
  { echo "skipped: dpkg, dpkg-shlibdeps or cpack missing"; exit 77; }
if dpkg-query -W -f='${Status}' tevanu 2>/dev/null | grep -q 'install ok installed'; then
  echo "skipped: a tevanu package is already installed here; it is left alone"
  exit 77
fi
work=$(mktemp -d)
cleanup() { dpkg -r tevanu >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/tevanu_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package written"
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
for f in /usr/bin/tevanu /usr/bin/tevanu-admin /usr/bin/tevanu-xlsread /usr/share/applications/tevanu.desktop \
         /usr/share/icons/hicolor/scalable/apps/tevanu.svg; do
  [ -e "$f" ] || fail "$f not installed"
done
grep -q '^Categories=Education;Office;' /usr/share/applications/tevanu.desktop || fail "desktop entry categories"

# Installed, the programs keep their home in the user's ~/.local/share/tevanu.
export HOME="$work/user"
unset TEVANU_HOME
mkdir -p "$HOME"
echo "secret-pw" | /usr/bin/tevanu-admin init --admin boss >"$work/init.log" 2>&1 || { cat "$work/init.log"; fail "init"; }
[ -f "$HOME/.local/share/tevanu/data/yey.db" ] || fail "home is not ~/.local/share/tevanu"
/usr/bin/tevanu-admin check || fail "tevanu-admin check"
# Spreadsheets are read by the installed helper beside the programs.
sheet="$(cd "$(dirname "$0")/.." && pwd)/data/children-import.xls"
/usr/bin/tevanu-admin import-children "$sheet" --json >"$work/import.log" 2>&1 ||
  { cat "$work/import.log"; fail "import-children through the installed spreadsheet reader"; }
echo "package installed and checked: $(basename "$deb")"
