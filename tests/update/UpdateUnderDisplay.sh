#!/usr/bin/env bash
# The update check of the whole application on a display (Xvfb in CI),
# against the local test server (update_server.py on 127.0.0.1, never the
# internet): which settings make it ask (once, two seconds after the start),
# the question, the download with its window and the closing message, and the
# settings panel that Ctrl+, opens.
# Usage: UpdateUnderDisplay.sh <Morvanta> <artefact folder> <python3> <update_server.py>
set -euo pipefail

app=$1
artifacts=$2
python=$3
server_script=$4
# shellcheck source=../support/AppUnderDisplayKit.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/AppUnderDisplayKit.sh"

root="$work/server"
log="$work/requests.log"
mkdir -p "$root"
: >"$log"
"$python" "$server_script" --root "$root" --log "$log" >"$work/port" &
extra_pids+=($!)
wait_for '[[ -s "$work/port" ]]' 30 || fail "the test server did not start"
port=$(head -n1 "$work/port")
base="http://127.0.0.1:$port"
requests() { grep -c . "$log" || true; }

head -c 150000 /dev/urandom >"$root/u.bin"
size=$(stat -c %s "$root/u.bin")
hash=$(sha256sum "$root/u.bin" | cut -d' ' -f1)
printf '{"version":"1.0.2","downloadLinks":["%s/file/u.bin"],"sha256":"%s","size":%s}' \
  "$base" "$hash" "$size" >"$root/offer.json"

write_settings() {  # checkUpdates, updateUrl
  mkdir -p "$(dirname "$settings")"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<ApplicationSettings>\n  <General checkUpdates="%s" updateUrl="%s"/>\n</ApplicationSettings>\n' \
    "$1" "$2" >"$settings"
}

# 1. No request unless asked: each of these runs 4 s (twice the delay) and
#    sends nothing.
for config in "0|$base/file/offer.json" "1|" "1|http://localhost:$port/file/offer.json" "1|file:///etc/passwd"; do
  write_settings "${config%%|*}" "${config#*|}"
  : >"$work/app.log"
  start_app MORVANTA_TEST_LOOPBACK_HTTP=1
  sleep 4
  kill -TERM "$app_pid"
  expect_exit_zero "SIGTERM (checkUpdates ${config%%|*}, updateUrl \"${config#*|}\")"
  [[ $(requests) -eq 0 ]] || fail "a request was sent for checkUpdates ${config%%|*}, \"${config#*|}\": $(cat "$log")"
done
grep -q 'Update check: "updateUrl" is ignored' "$work/app.log" || fail "no line about the refused address"

# 2. Asked: one GET after two seconds, then the question.
write_settings 1 "$base/file/offer.json"
: >"$work/app.log"
launched=$(($(date +%s%N) / 1000000))
start_app MORVANTA_TEST_LOOPBACK_HTTP=1
wait_for '[[ $(requests) -ge 1 ]]' 60 || fail "no request arrived"
asked=$(($(date +%s%N) / 1000000))
echo "the check arrived $((asked - launched)) ms after the launch"
(( asked - launched >= 2000 )) || fail "the check came before two seconds"
[[ "$(cat "$log")" == "GET /file/offer.json?version=1.0.1&platform=linux-x86_64 HTTP/1.1" ]] \
  || fail "unexpected requests: $(cat "$log")"
grep -q "Update check: test-only loopback HTTP allowed" "$work/app.log" || fail "the allowance was not announced"
sleep 1
"$import_tool" -window root "$artifacts/update-question.png"

# "Yes" (Return): the download, then the message with the file's place.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --window "$window" Return
target="$app_data/downloads/Morvanta-update.bin"
wait_for '[[ -f "$target" ]]' 60 || fail "the update was not downloaded: $(cat "$log")"
cmp -s "$target" "$root/u.bin" || fail "the downloaded file differs"
[[ $(stat -c %a "$target") == 600 ]] || fail "the downloaded file has mode $(stat -c %a "$target")"
[[ -z "$(ls -A "$app_data/downloads" | grep -v '^Morvanta-update.bin$')" ]] || fail "left: $(ls -A "$app_data/downloads")"
[[ $(requests) -eq 2 ]] || fail "unexpected requests: $(cat "$log")"
sleep 1.5
"$import_tool" -window root "$artifacts/update-downloaded.png"
kill -TERM "$app_pid"
expect_exit_zero "SIGTERM with the message open"

# 3. Ctrl+, opens the settings panel; closing it (Escape) saves the settings.
rm -f "$settings"
: >"$work/app.log"
start_app
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --window "$window" ctrl+comma
sleep 1
"$import_tool" -window root "$artifacts/app-settings.png"
[[ ! -e "$settings" ]] || fail "settings written before the panel closed"
xdotool key --window "$window" Escape
wait_for '[[ -f "$settings" ]]' 30 || fail "closing the settings panel did not save the settings"
kill -TERM "$app_pid"
expect_exit_zero SIGTERM
echo "ok"
