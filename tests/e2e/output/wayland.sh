#!/usr/bin/env bash
# On a Wayland desktop (weston with Xwayland, two outputs), as Debian's default desktop
# runs it: with no platform chosen the program runs on X11 through Xwayland, and the
# program output is on its own screen with the key colour around the picture at its place,
# as the compositor shows it; the operator's window is on the first screen. Where a promise
# cannot be kept the program does not start: Wayland chosen with a program output, and a
# Wayland session without an X server. Wayland chosen without a program output runs.
source "$(dirname "$0")/../lib/e2e.sh"

e2e_start_weston
e2e_start_db

# weston's picture of an output: the program output's screen, key colour around the
# picture at the default place
printf '[ProgramOutput]\nScreen=1\n' >"$QUORVEL_CONFIG"
e2e_start_quorvel
win=$(e2e_wait_window "VYD - Quorvel V3") || e2e_fail "the overlay window never appeared: $(cat "$E2E_WORK/quorvel.log")"
# Xwayland's second screen, XWAYLAND1, lies right of the first; the window manager frames
# each window, and the line ends with the window's place on the root
output_listed() { xwininfo -root -tree | grep '"Quorvel program output"' | grep -qE " 1920x1080[-+0-9]* +\+1920\+0$"; }
e2e_wait_for "no output window over XWAYLAND1: $(xwininfo -root -tree | grep Quorvel)" output_listed
output_keyed() { e2e_weston_shot 1 "$1" && e2e_key_around "$1" "255,0,255" 145 264 1629 551; }
e2e_wait_for "weston's second output is not the key colour around the picture" output_keyed "$E2E_WORK/out.png"
# The picture on the output is the operator's client area: its strip, above the widgets
# that only the operator sees, pixel for pixel.
same_now() {
  local n
  e2e_screenshot "$win" "$E2E_WORK/op.png"
  e2e_weston_shot 1 "$E2E_WORK/out.png"
  convert "$E2E_WORK/op.png" -crop 1629x104+0+0 +repage "$E2E_WORK/op-picture.png"
  convert "$E2E_WORK/out.png" -crop 1629x104+145+264 +repage "$E2E_WORK/out-picture.png"
  n=$(e2e_differing "$E2E_WORK/op-picture.png" "$E2E_WORK/out-picture.png")
  [ "$n" -lt 20 ] || e2e_fail "the output differs from the window in $n pixels"
}
e2e_until same_now || same_now
# weston's first output shows the operator's window where Xwayland has it
read -r x y w h < <(e2e_geometry "$win")
operator_shown() {
  local n
  e2e_screenshot "$win" "$E2E_WORK/op.png"
  e2e_weston_shot 0 "$E2E_WORK/first.png"
  convert "$E2E_WORK/first.png" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_WORK/first-window.png"
  n=$(e2e_differing "$E2E_WORK/op.png" "$E2E_WORK/first-window.png")
  [ "$n" -lt 20 ] || e2e_fail "weston's first output differs from the operator's window in $n pixels"
}
e2e_until operator_shown || operator_shown
e2e_x11_close "$win"
e2e_wait_exit "$QUORVEL_PID" || e2e_fail "quorvel did not end"
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS"
e2e_log "on Xwayland: the output on its screen, the operator's window on the first"

# Wayland chosen by the installer, with a program output: refused before anything shows.
# The box is a Wayland window, out of X11's reach: its text is on standard error, and it
# holds the program until SIGTERM ends it with status 1.
no_magenta() { e2e_weston_shot "$1" "$E2E_WORK/none.png" && [ "$(e2e_count_colour "$E2E_WORK/none.png" 0 0 1920 1080 "255,0,255")" = 0 ]; }
e2e_wait_for "the first run's pictures stayed on weston's outputs" eval 'no_magenta 0 && no_magenta 1'
QT_QPA_PLATFORM=wayland e2e_start_quorvel
e2e_wait_log "$E2E_WORK/quorvel.log" "program output needs X11" || e2e_fail "Wayland with an output: not refused: $(cat "$E2E_WORK/quorvel.log")"
grep -qF "apt-get install xwayland" "$E2E_WORK/quorvel.log" || e2e_fail "the refusal does not say how to get Xwayland"
e2e_holds 2 eval 'no_magenta 0 && no_magenta 1' || e2e_fail "Wayland with an output: magenta on weston's outputs"
e2e_alive "$QUORVEL_PID" || e2e_fail "the refusal's box did not wait"
kill -TERM "$QUORVEL_PID"
e2e_wait_exit "$QUORVEL_PID" || e2e_fail "quorvel did not end on SIGTERM"
[ "$E2E_STATUS" = 1 ] || e2e_fail "Wayland with an output: exit status $E2E_STATUS, expected 1"
e2e_log "Wayland with an output: refused"

# Wayland chosen without a program output: the operator's window runs there, wherever the
# desktop puts it (it shows magenta around its widgets).
: >"$QUORVEL_CONFIG"
QT_QPA_PLATFORM=wayland e2e_start_quorvel
window_on_weston() {
  local n
  for n in 0 1; do
    e2e_weston_shot "$n" "$E2E_WORK/native.png" &&
      [ "$(e2e_count_colour "$E2E_WORK/native.png" 0 0 1920 1080 "255,0,255")" -gt 100000 ] && return 0
  done
  return 1
}
e2e_wait_for "Wayland without an output: no window on weston: $(cat "$E2E_WORK/quorvel.log")" window_on_weston
kill -TERM "$QUORVEL_PID"
e2e_wait_exit "$QUORVEL_PID" || e2e_fail "Wayland without an output: quorvel did not end on SIGTERM"
e2e_log "Wayland without an output: runs"

# A Wayland session without X11: nothing would place the windows, nothing starts.
: >"$QUORVEL_CONFIG"
env -u DISPLAY "$QUORVEL_BIN" >"$E2E_WORK/quorvel.log" 2>&1 &
QUORVEL_PID=$!
e2e_track "$QUORVEL_PID"
e2e_wait_exit "$QUORVEL_PID" || e2e_fail "no X11: quorvel did not end"
[ "$E2E_STATUS" = 1 ] || e2e_fail "no X11: exit status $E2E_STATUS, expected 1"
grep -qF "DISPLAY is not set" "$E2E_WORK/quorvel.log" && grep -qF "Xwayland" "$E2E_WORK/quorvel.log" ||
  e2e_fail "no X11: the reason is not said: $(cat "$E2E_WORK/quorvel.log")"
e2e_log "PASS"
