#!/usr/bin/env bash
# Runs the application, build/bin/Morvanta. On a machine without a display
# it runs it on a virtual one (xvfb-run), saves a screenshot of the window to
# build/morvanta-screenshot.png and then ends it with SIGTERM, which quits it
# as its close button does (the settings are saved).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
app=build/bin/Morvanta

if [[ -n "${DISPLAY:-}" && -z "${MORVANTA_SCREENSHOT_RUN:-}" ]]; then
  exec "$app" "$@"
fi
if [[ -z "${MORVANTA_SCREENSHOT_RUN:-}" ]]; then
  MORVANTA_SCREENSHOT_RUN=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

"$app" "$@" &
pid=$!
trap 'kill -KILL $pid 2>/dev/null || true' EXIT
for _ in $(seq 300); do
  xdotool search --onlyvisible --name '^Morvanta$' >/dev/null 2>&1 && break
  kill -0 $pid 2>/dev/null || { echo "Morvanta ended before its window appeared"; exit 1; }
  sleep 0.1
done
sleep 1
import_tool=$(dpkg -L imagemagick-6.q16 | grep -m1 '/bin/import-im6.q16$')
"$import_tool" -window root build/morvanta-screenshot.png
echo "screenshot: build/morvanta-screenshot.png"
kill -TERM $pid
status=0
wait $pid || status=$?
trap - EXIT
echo "Morvanta ended with exit code $status"
exit $status
