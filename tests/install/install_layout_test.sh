#!/usr/bin/env bash
# Installs the build into a staging root as a package would (prefix /usr) and checks what
# lands where, and that the desktop's own validators accept the menu entry and metainfo.
# Usage: install_layout_test.sh BUILD_FOLDER
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --build "$build" --target install_files >/dev/null
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
usr=$stage/usr

for program in mirunero mirunero-logview; do
  [ -x "$usr/bin/$program" ] || fail "$program not installed as a program"
done
"$usr/bin/mirunero" --version | grep -q '^mirunero [0-9]' || fail "installed program has no version"

entry=$usr/share/applications/jp.mirunero.Mirunero.desktop
[ -f "$entry" ] || fail "no menu entry"
desktop-file-validate "$entry" || fail "menu entry does not validate"
grep -qx 'Name\[ja\]=ミルネロ' "$entry" || fail "menu entry has no Japanese name"
grep -qx 'GenericName\[ja\]=メールソフト' "$entry" || fail "menu entry has no generic name"
grep -qx 'MimeType=x-scheme-handler/mailto;' "$entry" || fail "menu entry does not take mail links"
grep -qx 'Categories=Network;Email;' "$entry" || fail "menu entry categories"
# The action's section: named 受信, starting receive mode.
awk '/^\[Desktop Action receive\]/{a=1;next} /^\[/{a=0} a' "$entry" >"$stage/action"
grep -qx 'Name\[ja\]=受信' "$stage/action" || fail "no 受信 action"
grep -qx 'Exec=mirunero --receive' "$stage/action" || fail "受信 does not start receive mode"

metainfo=$usr/share/metainfo/jp.mirunero.Mirunero.metainfo.xml
[ -f "$metainfo" ] || fail "no metainfo"
appstreamcli validate --no-net --pedantic "$metainfo" >"$stage/appstream" 2>&1 ||
  { cat "$stage/appstream"; fail "metainfo does not validate"; }
grep -q '<image>https://' "$metainfo" || fail "metainfo has no screenshot"

for size in 16 22 24 32 48 64 128 256; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/mirunero.png
  [ -f "$icon" ] || fail "no ${size}px icon"
  # PNG width and height are the big-endian words at bytes 16 and 20.
  read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "${size}px icon is ${width}x${height}"
done

man=$usr/share/man/man1/mirunero.1.gz
[ -f "$man" ] || fail "no manual page"
zcat "$man" | grep -q '^\.SH SYNOPSIS' || fail "manual page has no synopsis"
zcat "$man" | grep -q -- 'mailto' || fail "manual page does not describe mail links"
[ -f "$usr/share/man/man1/mirunero-logview.1.gz" ] || fail "no manual page for the log viewer"
[ -f "$usr/share/doc/mirunero/copyright" ] || fail "no copyright file"

echo "install layout OK"
