#!/usr/bin/env bash
# On a Wayland desktop whose second output is scaled x2 (weston with Xwayland), the program
# output's screen is 1920 x 1080 to X11 but shown on 3840 x 2160 device pixels: the picture
# would reach the mixer twice its size. The output stays off the air, the screen shows
# none of it, and mLog says why and how to set the screen to 100 %, while the operator's
# window works on the first screen.
source "$(dirname "$0")/../lib/e2e.sh"

e2e_start_weston 2
e2e_start_db
# the feed, on loopback, only to read mLog from its state document
printf '[ProgramOutput]\nScreen=1\n[Feed]\nListen=127.0.0.1:8765\n' >"$QUORVEL_CONFIG"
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
# mLog says why, and how to set it right: its last lines are in the feed's state document
# (read there rather than off the memo, whose long lines wrap wherever the lines above
# leave them)
mlog_says_scaled() {
  local fd
  exec {fd}<>/dev/tcp/127.0.0.1/8765 || return 1
  printf 'GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n' >&"$fd"
  timeout 10 cat <&"$fd" >"$E2E_WORK/mlog.txt" 2>/dev/null || true
  exec {fd}>&-
  grep -qF "Program output: screen 1 (XWAYLAND1) is not used: the desktop scales it (1920 x 1080 shown on 3840 x 2160 pixels" "$E2E_WORK/mlog.txt" &&
    grep -qF "100 %" "$E2E_WORK/mlog.txt"
}
e2e_until mlog_says_scaled || e2e_fail "mLog does not say the screen is scaled: $(cat "$E2E_WORK/mlog.txt")"
e2e_x11_close "$win"
e2e_wait_exit "$QUORVEL_PID" || e2e_fail "quorvel did not end"
[ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS"
e2e_log "PASS"
