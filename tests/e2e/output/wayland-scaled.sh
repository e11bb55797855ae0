#!/usr/bin/env bash
# On a Wayland desktop whose second output is scaled x2 (weston with Xwayland), the program
# output's screen is 1920 x 1080 to X11 but shown on 3840 x 2160 device pixels: the picture
# would reach the mixer twice its size. The output stays off the air, the screen shows
# none of it, while the operator's window works on the first screen.
source "$(dirname "$0")/../lib/e2e.sh"

e2e_start_weston 2
e2e_start_db
printf '[ProgramOutput]\nScreen=1\n' >"$QUORVEL_CONFIG"
e2e_start_quorvel
win=$(e2e_wait_window "VYD - Quorvel V3") || e2e_fail "the overlay window never appeared: $(cat "$E2E_WORK/quorvel.log")"
# the operator's window is drawn on weston's first output: the output has had its chance
operator_shown() {
  local n x y w h
  read -r x y w h < <(e2e_geometry "$win")
  e2e_screenshot "$win" "$E2E_WORK/op.png"
  e2e_weston_shot 0 "$E2E_WORK/first.png"
  convert "$E2E_WORK/first.png" -crop "${w}x${h}+${x}+${y}" +repage "$E2E_WORK/first-window.png"
  n=$(e2e_differing "$E2E_WORK/op.png" "$E2E_WORK/first-window.png")
  [ "$n" -lt 20 ]
}
e2e_wait_for "weston's first output does not show the operator's window" operator_shown
off_air() {
  [ -z "$(xdotool search --onlyvisible --name '^Quorvel program output$' 2>/dev/null)" ] &&
    e2e_weston_shot 1 "$E2E_WORK/second.png" &&
    [ "$(identify -format '%wx%h' "$E2E_WORK/second.png")" = 3840x2160 ] &&
    [ "$(e2e_count_colour "$E2E_WORK/second.png" 0 0 3840 2160 "255,0,255")" = 0 ]
}
e2e_holds 3 off_air || e2e_fail "the program output went on air on the scaled screen"
e2e_alive "$QUORVEL_PID" || e2e_fail "quorvel ended: $(cat "$E2E_WORK/quorvel.log")"
e2e_x11_close "$win"
e2e_wait_exit "$QUORVEL_PID" || e2e_fail "quorvel did not end"
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS"
e2e_log "PASS"
