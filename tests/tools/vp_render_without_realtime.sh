#!/usr/bin/env bash
# Runs vp-render's offline mode with real-time scheduling taken away (no
# CAP_SYS_NICE, RLIMIT_RTPRIO 0): the engine thread says it falls back to
# normal priority once, and the output is still the input delayed by exactly
# the reported latency. Skipped (exit 77) when setpriv cannot drop the
# capability here.
set -euo pipefail
vp_render="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! command -v setpriv > /dev/null || ! command -v prlimit > /dev/null ||
   ! setpriv --bounding-set=-sys_nice --inh-caps=-sys_nice prlimit --rtprio=0 true 2> /dev/null; then
  echo "setpriv cannot drop CAP_SYS_NICE here; skipped"
  exit 77
fi

# One second of a 220 Hz tone as 16-bit PCM.
python3 - "$work/in.wav" << 'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<h", int(9000 * math.sin(2 * math.pi * 220 * i / 48000)) + 300)
                           for i in range(48000)))
PY

set +e
setpriv --bounding-set=-sys_nice --inh-caps=-sys_nice prlimit --rtprio=0 \
  "$vp_render" "$work/in.wav" "$work/out.wav" --mode nonrealtime --block 256 --check-passthrough \
  > "$work/log" 2>&1
status=$?
set -e
cat "$work/log"
if [ "$status" -ne 0 ]; then
  echo "vp-render exited $status"
  exit 1
fi
if [ "$(grep -c 'Engine thread: real-time scheduling refused; running at normal priority' "$work/log")" -ne 1 ]; then
  echo "the fallback was not reported exactly once"
  exit 1
fi
echo "passed through exactly without real-time scheduling"
