#!/usr/bin/env bash
# The live audio path on a real JACK server (the dummy back end, so no
# hardware): vp-host runs the processor as a JACK client, and for every
# latency option (and realtime latency off) jack_delay_probe measures the
# delay it adds between Morvanta:in_1 and Morvanta:out_1 against a plain
# wire through the same graph. That delay must be the latency the processor
# reports, within one sample. Then a generated voice is played through it:
# the output must be finite and not silent. Each option's latency budget,
# jack_iodelay's reading and the xruns and underruns are printed, not
# asserted (scheduling here is not real-time).
# Usage: jack_latency.sh VP_HOST JACK_DELAY_PROBE EMPTY_PRESET VOICE_WAV
set -euo pipefail

host=$1
probe=$2
preset=$3
voice=$4

work=$(mktemp -d)
jackd_pid=
host_pid=
fail() {
  echo "FAILED: $*"
  for log in "$work"/*.log; do [[ -s "$log" ]] && { echo "--- $(basename "$log")"; tail -n 40 "$log"; }; done
  exit 1
}

# Ends a process of ours: SIGTERM, a few seconds to end cleanly, then SIGKILL.
# A killed jackd leaves its entry in the shared JACK registry behind.
stop_pid() {
  local pid=$1
  [[ -n "$pid" ]] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  stop_pid "$host_pid"
  stop_pid "$jackd_pid"
  rm -rf "$work"
}
trap cleanup EXIT

command -v jackd >/dev/null || fail "jackd is not installed (package jackd2)"
[[ -f "$voice" ]] || fail "no test voice $voice"

export JACK_DEFAULT_SERVER="morvanta-latency-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"

start_jackd() {
  jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 128 >"$work/jackd.log" 2>&1 &
  jackd_pid=$!
  jack_wait -w -t 10 >/dev/null 2>&1
}
if ! start_jackd; then
  stop_pid "$jackd_pid"
  jackd_pid=
  # Entries of servers that were killed fill the registry; with no server
  # running they are stale and may go.
  if grep -q "Too many servers already active" "$work/jackd.log" && ! pgrep -x jackd >/dev/null; then
    echo "clearing stale JACK registry entries"
    rm -rf /dev/shm/jack*
    start_jackd || fail "jackd did not start"
  else
    fail "jackd did not start"
  fi
fi

# Starts vp-host with the arguments given and waits until it is ready.
start_host() {
  : >"$work/host.log"
  "$host" --device JACK --preset "$preset" "$@" >"$work/host.out" 2>"$work/host.log" &
  host_pid=$!
  for _ in $(seq 600); do
    grep -q '^ready: latency' "$work/host.out" && return 0
    kill -0 "$host_pid" 2>/dev/null || fail "vp-host $* ended before it was ready: $(cat "$work/host.out")"
    sleep 0.1
  done
  fail "vp-host $* was not ready within a minute"
}

# Stops vp-host with SIGTERM; it must end by itself with exit code 0.
stop_host() {
  local status=0
  kill -TERM "$host_pid"
  for _ in $(seq 200); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$host_pid" 2>/dev/null && fail "vp-host did not end after SIGTERM"
  wait "$host_pid" || status=$?
  host_pid=
  [[ $status -eq 0 ]] || fail "vp-host exit code $status after SIGTERM"
  grep '^stopped:' "$work/host.out" || fail "vp-host printed no closing line"
}

# Input the host refuses once the device is open: exit 2, its own line last.
printf 'not a model file' >"$work/broken.model"
printf '{"presetName": "Bad", "voice": 3}' >"$work/bad.json"
for arguments in "--model $work/broken.model" "--preset $work/bad.json"; do
  status=0
  # shellcheck disable=SC2086
  "$host" --device JACK $arguments >"$work/refused.out" 2>"$work/refused.log" || status=$?
  [[ $status -eq 2 ]] || fail "vp-host $arguments: exit code $status, not 2"
  tail -n 1 "$work/refused.log" | grep -q '^vp-host: ' || fail "vp-host $arguments: no line of its own last"
  grep -q '^ready:' "$work/refused.out" && fail "vp-host $arguments said it was ready"
done
# A run of a given length ends by itself.
"$host" --device JACK --preset "$preset" --seconds 0.5 >"$work/timed.out" 2>"$work/timed.log" ||
  fail "vp-host --seconds 0.5 failed"
if ! grep -q '^ready: latency' "$work/timed.out" || ! grep -q '^stopped:' "$work/timed.out"; then
  fail "vp-host --seconds 0.5: $(cat "$work/timed.out")"
fi

budgets=()
rows=("Lowest Latency|on" "Lower Latency|on" "Higher Quality|on" "Highest Quality|on" "Lowest Latency|off")
for row in "${rows[@]}"; do
  option=${row%|*}
  realtime=${row#*|}
  echo "== $option, realtime latency $realtime"
  start_host --option "$option" --realtime "$realtime"
  reported=$(sed -n 's/^ready: latency \([0-9]*\) samples$/\1/p' "$work/host.out")
  [[ -n "$reported" ]] || fail "no latency in: $(cat "$work/host.out")"
  budget=$(grep '^budget:' "$work/host.out") || fail "no budget line"
  budgets+=("$option, realtime $realtime: ${budget#budget: }")
  echo "$budget"

  "$probe" measure --in Morvanta:in_1 --out Morvanta:out_1 >"$work/probe.log" 2>&1 ||
    fail "jack_delay_probe failed"
  cat "$work/probe.log"
  summary=$(grep '^B ' "$work/probe.log")
  # The delay most impulses share: an impulse or two may come back a period
  # late when a client misses a cycle under load.
  through=$(sed -n 's/.*| through \([0-9]*\) of.*/\1/p' <<<"$summary")
  (( through >= 3 )) || fail "only $through of 5 impulses came through the host with one delay"
  measured=$(sed -n 's/.*| T-B \([0-9-]*\) |.*/\1/p' <<<"$summary")
  [[ -n "$measured" ]] || fail "no delay measured"
  difference=$((measured - reported))
  (( difference >= -1 && difference <= 1 )) ||
    fail "$option: the host delays by $measured samples but reports $reported"

  # jack_iodelay's own reading through the host, for the log.
  # Line-buffered: timeout ends it, and a full buffer would be lost.
  timeout 4 stdbuf -oL jack_iodelay >"$work/iodelay.log" 2>&1 &
  iodelay_pid=$!
  for _ in $(seq 20); do jack_lsp 2>/dev/null | grep -q '^jack_delay:in' && break; sleep 0.1; done
  jack_connect jack_delay:out Morvanta:in_1 2>/dev/null || true
  jack_connect Morvanta:out_1 jack_delay:in 2>/dev/null || true
  wait "$iodelay_pid" 2>/dev/null || true
  echo "jack_iodelay: $(tr '\r' '\n' <"$work/iodelay.log" | grep 'roundtrip' | tail -n 1 | tr -s ' \t' ' ')"

  stop_host
done

echo "== a generated voice through the host"
start_host --option "Lowest Latency" --generate 0.5,0.5,0
"$probe" play "$voice" --in Morvanta:in_1 --out Morvanta:out_1 >"$work/probe.log" 2>&1 ||
  fail "jack_delay_probe play failed"
cat "$work/probe.log"
played=$(grep '^played ' "$work/probe.log") || fail "no playing summary"
grep -q '| finite yes |' <<<"$played" || fail "the output holds non-finite samples"
rms=$(sed -n 's/.*| rms \([0-9.]*\) |.*/\1/p' <<<"$played")
awk -v r="$rms" 'BEGIN { exit !(r > 0.001) }' || fail "the output is silent (rms $rms)"
stop_host

echo "== latency budgets (48000 Hz, 128-sample periods)"
printf '%s\n' "${budgets[@]}"
echo "ok"
