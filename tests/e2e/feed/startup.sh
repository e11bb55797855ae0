#!/usr/bin/env bash
# The feed listens from the start, while the overlay's creation handler waits for its
# start-up discovery (nobody answers it here, so it takes its whole wait) and the layout's
# placeholder texts are still there: all lamps lit, "00.000", "QUEIMOU". Until the handler
# is done the state and the pictures are refused with 503 and "Retry-After: 1"; once the
# window is shown they are answered, and none of those texts is in them.
source "$(dirname "$0")/../lib/e2e.sh"

e2e_start_x
e2e_start_db

printf '[Feed]\nListen=8765\nToken=s3cret\n' >"$QUORVEL_CONFIG"
e2e_start_quorvel

# ask PATH FILE: the answer to a GET of PATH, or nothing when the feed does not listen yet
ask() {
  local fd
  exec {fd}<>/dev/tcp/127.0.0.1/8765 || return 1
  printf 'GET %s?token=s3cret HTTP/1.1\r\nHost: feed\r\n\r\n' "$1" >&"$fd"
  timeout 30 cat <&"$fd" >"$2" 2>/dev/null || true
  exec {fd}>&-
}

refused=0
deadline=$((SECONDS + E2E_WAIT_S))
while [ -z "$(e2e_window_named "VYD - Quorvel V3")" ]; do
  [ "$SECONDS" -lt "$deadline" ] || e2e_fail "the overlay window never appeared"
  for path in /state /program.png /strip.png; do
    ask "$path" "$E2E_WORK/answer" 2>/dev/null || continue
    status=$(head -n1 "$E2E_WORK/answer" | tr -d '\r')
    case "$status" in
      "HTTP/1.1 503 Service Unavailable")
        grep -q $'^Retry-After: 1\r$' "$E2E_WORK/answer" || e2e_fail "$path: no Retry-After: $(head -c 300 "$E2E_WORK/answer")"
        refused=$((refused + 1)) ;;
      # the window may be a moment from showing when the feed is ready
      "HTTP/1.1 200 OK")
        if [ "$path" = /state ] && grep -q 'QUEIMOU\|00\.000' "$E2E_WORK/answer"; then
          e2e_fail "$path answered with the layout's texts: $(head -c 600 "$E2E_WORK/answer")"
        fi ;;
      "") ;; # closed unanswered at once: not yet taken
      *) e2e_fail "$path before the window: $status" ;;
    esac
  done
  sleep 0.1
done
# the discovery's wait alone is seconds: the feed was asked while it ran
[ "$refused" -ge 3 ] || e2e_fail "the feed was asked only $refused times before the window showed"
e2e_log "$refused requests refused before the window showed"

ask /state "$E2E_WORK/state" || e2e_fail "the feed does not listen"
[ "$(head -n1 "$E2E_WORK/state" | tr -d '\r')" = "HTTP/1.1 200 OK" ] || e2e_fail "/state: $(head -n1 "$E2E_WORK/state")"
! grep -q 'QUEIMOU\|00\.000\|"preStage":true\|"stage":true\|"green":true\|"foul":true' "$E2E_WORK/state" \
  || e2e_fail "the layout's texts are in the state: $(cat "$E2E_WORK/state")"
ask /program.png "$E2E_WORK/program"
[ "$(head -n1 "$E2E_WORK/program" | tr -d '\r')" = "HTTP/1.1 200 OK" ] || e2e_fail "/program.png: $(head -n1 "$E2E_WORK/program")"

kill -0 "$QUORVEL_PID" || e2e_fail "quorvel ended"
e2e_log "PASS"
