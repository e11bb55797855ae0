#!/usr/bin/env bash
# Every way the program is stopped ends it as closing the window does, or says why it
# cannot start: a hang-up (a closed terminal, a service manager's reload) ends it with
# status 0; the display going away (a logout) ends it with status 1; both leave the
# journal's end mark and no guard socket behind. Started with no display at all, it says
# so on standard error, with the file's refusal when there is one, and ends with status 1.
source "$(dirname "$0")/../lib/e2e.sh"

e2e_start_db
printf '[Journal]\nFolder=%s\n' "$E2E_WORK/journal" >"$QUORVEL_CONFIG"

# ends_cleanly NAME: the journal's last line is the end mark and the guard's socket is gone.
ends_cleanly() {
  local last
  last=$(tail -n1 "$E2E_WORK"/journal/journal-*.txt)
  [[ "$last" == *"!mark ended" ]] || e2e_fail "$1: the journal's last line is not the end mark: $last"
  [ -z "$(find "$QUORVEL_LOCK_DIR" -type s)" ] || e2e_fail "$1: the guard's socket was left: $(ls -l "$QUORVEL_LOCK_DIR")"
}

# start_on_x NAME: a fresh X server and quorvel on it, once its window shows.
start_on_x() {
  e2e_start_x
  X_PID=${E2E_PIDS[-1]}
  e2e_start_quorvel
  e2e_wait_window "VYD - Quorvel V3" >/dev/null || e2e_fail "$1: the overlay window never appeared"
  e2e_wait_for "$1: the journal never began" compgen -G "$E2E_WORK/journal/journal-*.txt"
}

start_on_x hangup
kill -HUP "$QUORVEL_PID"
e2e_wait_exit "$QUORVEL_PID" || e2e_fail "hangup: quorvel did not end"
[ "$E2E_STATUS" = 0 ] || e2e_fail "hangup: exit status $E2E_STATUS, expected 0"
ends_cleanly hangup

start_on_x "display gone"
kill "$X_PID"
e2e_wait_exit "$QUORVEL_PID" || e2e_fail "display gone: quorvel did not end"
[ "$E2E_STATUS" = 1 ] || e2e_fail "display gone: exit status $E2E_STATUS, expected 1"
ends_cleanly "display gone"
e2e_log "display gone: $(tail -n2 "$E2E_WORK/quorvel.log" | tr '\n' ' ')"

# No display: nothing to show a box on, so every word goes to standard error.
no_display() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$QUORVEL_BIN" >"$E2E_WORK/quorvel.log" 2>&1 &
  QUORVEL_PID=$!
  e2e_track "$QUORVEL_PID"
  e2e_wait_exit "$QUORVEL_PID" || e2e_fail "no display ($1): quorvel did not end"
  [ "$E2E_STATUS" = 1 ] || e2e_fail "no display ($1): exit status $E2E_STATUS, expected 1: $(cat "$E2E_WORK/quorvel.log")"
  grep -q "quorvel: there is no display" "$E2E_WORK/quorvel.log" ||
    e2e_fail "no display ($1): not said: $(cat "$E2E_WORK/quorvel.log")"
}
no_display "the file accepted"
printf '[Journal]\nFolder=%s\nMaxMegabytes=-3\n' "$E2E_WORK/journal" >"$QUORVEL_CONFIG"
no_display "the file refused"
grep -q "MaxMegabytes" "$E2E_WORK/quorvel.log" || e2e_fail "no display: the file's refusal is not printed: $(cat "$E2E_WORK/quorvel.log")"
# A display named that nobody serves is no display either.
printf '' >"$QUORVEL_CONFIG"
DISPLAY=:97 "$QUORVEL_BIN" >"$E2E_WORK/quorvel.log" 2>&1 && e2e_fail "no server on :97: status 0"
grep -q "quorvel: there is no display" "$E2E_WORK/quorvel.log" ||
  e2e_fail "no server on :97: not said: $(cat "$E2E_WORK/quorvel.log")"
e2e_log "PASS"
