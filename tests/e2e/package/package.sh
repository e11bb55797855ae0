#!/usr/bin/env bash
# Installation at a track: the Debian package holds the program in /opt/quorvel with a link
# in /usr/bin, the desktop entry and the icon, and depends on the runtime libraries and the
# fonts; `cmake --install` lays out the same; and the installed program, started through
# the link, makes its photo folder beside its real file, where the operator can write.
source "$(dirname "$0")/../lib/e2e.sh"

build=${QUORVEL_SIM%/tools/simulator/quorvel-sim}
[ -f "$build/CPackConfig.cmake" ] || e2e_fail "no CPackConfig.cmake in $build"

# --- the package ---
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$E2E_WORK/pkg" >"$E2E_WORK/cpack.log" 2>&1 \
  || { cat "$E2E_WORK/cpack.log" >&2; e2e_fail "cpack failed"; }
deb=$(ls "$E2E_WORK"/pkg/quorvel_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || e2e_fail "no quorvel_*.deb made"
e2e_log "package $(basename "$deb")"

root=$E2E_WORK/root
dpkg-deb -x "$deb" "$root"
[ -x "$root/opt/quorvel/quorvel" ] || e2e_fail "the executable is not in /opt/quorvel"
file -b "$root/opt/quorvel/quorvel" | grep -q ELF || e2e_fail "/opt/quorvel/quorvel is not a program"
[ "$(readlink "$root/usr/bin/quorvel")" = /opt/quorvel/quorvel ] || e2e_fail "/usr/bin/quorvel is not a link to /opt/quorvel/quorvel"
desktop=$root/usr/share/applications/quorvel.desktop
[ -f "$desktop" ] || e2e_fail "no desktop entry"
for line in "Type=Application" "Name=VYD - Quorvel V3" "Exec=/opt/quorvel/quorvel" "Icon=quorvel"; do
  grep -qx "$line" "$desktop" || e2e_fail "the desktop entry lacks \"$line\""
done
icon=$root/usr/share/icons/hicolor/64x64/apps/quorvel.png
[ -f "$icon" ] || e2e_fail "no icon"
[ "$(identify -format '%m %wx%h' "$icon")" = "PNG 64x64" ] || e2e_fail "the icon is not a 64x64 PNG"
cmp -s "$icon" "$QUORVEL_SOURCE_DIR/assets/icon.png" || e2e_fail "the icon is not assets/icon.png"
cmp -s "$root/usr/share/doc/quorvel/quorvel.conf.example" "$QUORVEL_SOURCE_DIR/packaging/quorvel.conf.example" \
  || e2e_fail "no example configuration file in /usr/share/doc/quorvel"

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6network6 libqt6websockets6 libmariadb3 libjpeg62-turbo fonts-league-spartan fonts-dejavu-core; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || e2e_fail "Depends lacks $dep: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || e2e_fail "the package is not named quorvel"
# Package managers show the description as it is: no line beyond 80 columns.
long=$(dpkg-deb -f "$deb" Description | awk 'NR > 1 && length($0) > 80')
[ -z "$long" ] || e2e_fail "description lines beyond 80 columns: $long"

# What an installer checks the package with: lintian finds no error, nor, even as a warning,
# a missing copyright file, changelog or manual page, or an over-long description line.
command -v lintian >/dev/null || e2e_fail "no lintian: scripts/setup installs it"
status=0
lintian --tag-display-limit 0 "$deb" >"$E2E_WORK/lintian.log" 2>"$E2E_WORK/lintian.err" || status=$?
# 2: tags at the level lintian fails on were found, listed below; anything else is lintian's own failure
[ "$status" = 0 ] || [ "$status" = 2 ] || { cat "$E2E_WORK/lintian.err" >&2; e2e_fail "lintian ended with $status"; }
faults=$(grep -E '^E: |^W: quorvel: (no-copyright-file|no-changelog|no-manual-page|extended-description-line-too-long)( |$)' \
  "$E2E_WORK/lintian.log" || true)
[ -z "$faults" ] || e2e_fail "lintian: $faults"
e2e_log "lintian: $(grep -c . "$E2E_WORK/lintian.log" || true) tags left: $(tr '\n' ';' <"$E2E_WORK/lintian.log")"

doc=$root/usr/share/doc/quorvel
[ "$(head -n1 "$doc/copyright" 2>&1)" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
  || e2e_fail "no machine-readable copyright file in /usr/share/doc/quorvel"
for field in "Upstream-Name: quorvel" "Files: \*" "Copyright: .+" "License: .+"; do
  grep -qxE "$field" "$doc/copyright" || e2e_fail "the copyright file lacks \"$field\""
done
# Compressed with gzip -9n: no file name, no time, so every build gives the same bytes.
for gz in "$doc/changelog.Debian.gz" "$root/usr/share/man/man1/quorvel.1.gz"; do
  [ -f "$gz" ] || e2e_fail "no $gz"
  [ "$(head -c 8 "$gz" | od -An -tx1 | tr -d ' ')" = 1f8b080000000000 ] \
    || e2e_fail "$gz is not gzip -n: $(head -c 8 "$gz" | od -An -tx1)"
done
version=$(dpkg-deb -f "$deb" Version)
[ "$(zcat "$doc/changelog.Debian.gz" | head -n1 | cut -d' ' -f1-2)" = "quorvel ($version)" ] \
  || e2e_fail "the changelog's last entry is not version $version: $(zcat "$doc/changelog.Debian.gz" | head -n1)"
LC_ALL=C MANWIDTH=100 man -l "$root/usr/share/man/man1/quorvel.1.gz" 2>&1 | grep -qE "quorvel +- +television overlay" \
  || e2e_fail "quorvel(1) does not show its name"

# The maintainer scripts make the photo folder and the journal's folder (the one the
# example file names) writable for the group users, and purging removes them: run them
# with the folders moved into the scratch root.
control=$E2E_WORK/control
dpkg-deb -e "$deb" "$control"
grep -qx ';Folder=/var/lib/quorvel/journal' "$QUORVEL_SOURCE_DIR/packaging/quorvel.conf.example" \
  || e2e_fail "the example file names another journal folder"
for script in postinst postrm; do
  sed "s|/opt/quorvel|$root/opt/quorvel|g; s|/var/lib/quorvel|$root/var/lib/quorvel|g" \
    "$control/$script" >"$E2E_WORK/$script"
done
mode() { stat -c '%a %U %G' "$1" 2>&1; }
sh "$E2E_WORK/postinst" configure || e2e_fail "postinst failed"
for made in "opt/quorvel/fotopilotos:2775 root users" "var/lib/quorvel/journal:2775 root users" \
  "var/lib/quorvel:755 root root"; do
  [ "$(mode "$root/${made%%:*}")" = "${made#*:}" ] \
    || e2e_fail "postinst made /${made%%:*} $(mode "$root/${made%%:*}"), not ${made#*:}"
done
# Configured again (an upgrade), with a day file in the journal: nothing changes.
echo day >"$root/var/lib/quorvel/journal/journal-2026-12-11.txt"
sh "$E2E_WORK/postinst" configure || e2e_fail "postinst failed the second time"
[ "$(mode "$root/var/lib/quorvel/journal")" = "2775 root users" ] || e2e_fail "postinst again: journal folder changed"
[ -f "$root/var/lib/quorvel/journal/journal-2026-12-11.txt" ] || e2e_fail "postinst again: a day file went"
# Removed, the folders stay; purged, they go.
sh "$E2E_WORK/postrm" remove || e2e_fail "postrm remove failed"
[ -f "$root/var/lib/quorvel/journal/journal-2026-12-11.txt" ] || e2e_fail "postrm remove took the journal"
[ -d "$root/opt/quorvel/fotopilotos" ] || e2e_fail "postrm remove took the photos"
sh "$E2E_WORK/postrm" purge || e2e_fail "postrm purge failed"
for gone in opt/quorvel/fotopilotos var/lib/quorvel; do
  [ ! -e "$root/$gone" ] || e2e_fail "postrm purge left /$gone"
done
[ -x "$root/opt/quorvel/quorvel" ] || e2e_fail "postrm purge removed the program"

# --- cmake --install ---
root2=$E2E_WORK/root2
DESTDIR=$root2 cmake --install "$build" --prefix /usr/local >"$E2E_WORK/install.log" 2>&1 \
  || { cat "$E2E_WORK/install.log" >&2; e2e_fail "cmake --install failed"; }
[ -x "$root2/opt/quorvel/quorvel" ] || e2e_fail "cmake --install: no /opt/quorvel/quorvel"
[ "$(readlink "$root2/usr/local/bin/quorvel")" = /opt/quorvel/quorvel ] \
  || e2e_fail "cmake --install: /usr/local/bin/quorvel is not a link to the program"
[ -f "$root2/usr/local/share/applications/quorvel.desktop" ] || e2e_fail "cmake --install: no desktop entry"
[ -f "$root2/usr/local/share/icons/hicolor/64x64/apps/quorvel.png" ] || e2e_fail "cmake --install: no icon"
[ -f "$root2/usr/local/share/man/man1/quorvel.1.gz" ] || e2e_fail "cmake --install: no manual page"
[ -f "$root2/usr/local/share/doc/quorvel/copyright" ] || e2e_fail "cmake --install: no copyright file"
# The package's changelog and its lintian override are the package's alone.
for own in share/doc/quorvel/changelog.Debian.gz share/lintian; do
  [ ! -e "$root2/usr/local/$own" ] || e2e_fail "cmake --install installed $own"
done

# --- the installed program, started through a link ---
ln -s ../../opt/quorvel/quorvel "$root/usr/bin/quorvel-here"
e2e_start_x
e2e_start_db
"$root/usr/bin/quorvel-here" >"$E2E_WORK/quorvel.log" 2>&1 &
QUORVEL_PID=$!
e2e_track "$QUORVEL_PID"
win=$(e2e_wait_window "VYD - Quorvel V3") || { cat "$E2E_WORK/quorvel.log" >&2; e2e_fail "the installed program showed no window"; }
e2e_wait_for "no photo folder beside the real executable" test -d "$root/opt/quorvel/fotopilotos"
[ -e "$root/usr/bin/fotopilotos" ] && e2e_fail "the photo folder was made beside the link"
e2e_x11_close "$win"
e2e_wait_exit "$QUORVEL_PID" || e2e_fail "quorvel did not end"
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS"
e2e_log "PASS"
