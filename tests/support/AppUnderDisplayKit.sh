# Shared by the scripts that run the whole application on a display (Xvfb in
# CI). Source it after setting `app` (the program) and `artifacts`; it makes
# the work folder `work` (HOME, XDG folders and current folder of the runs)
# and removes it, and ends a still running application, at exit.
# shellcheck shell=bash

[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: run the gui tests under xvfb-run (scripts/test.sh does)"; exit 1; }

# ImageMagick by its package's own paths: another convert may come first on PATH.
im_tool() { dpkg -L imagemagick-6.q16 | grep -m1 "/bin/$1-im6.q16\$"; }
import_tool=$(im_tool import)
convert_tool=$(im_tool convert)

work=$(mktemp -d)
app_pid=
extra_pids=()
cleanup() {
  [[ -n "$app_pid" ]] && kill -KILL "$app_pid" 2>/dev/null || true
  # Helpers such as jackd get a chance to end cleanly: a killed jackd leaves
  # its entry in the shared JACK registry, and after a few of those no JACK
  # server on the machine can start ("Too many servers already active").
  for pid in "${extra_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${extra_pids[@]}"; do
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/cwd" "$artifacts"
settings="$work/config/Larkspindle/Morvanta/settings.xml"
app_data="$work/data/Larkspindle/Morvanta"

fail() { echo "FAILED: $*"; [[ -f "$work/app.log" ]] && { echo "--- app output"; cat "$work/app.log"; }; exit 1; }

# Starts the application (with the environment assignments given as
# arguments) and waits until $windows (default 1) windows named Morvanta
# show; the geometry is that of the first (the only one by default).
start_app() {
  local count=${windows:-1}
  (cd "$work/cwd" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$@" \
    "$app" >>"$work/app.log" 2>&1) &
  app_pid=$!
  window=
  for _ in $(seq 300); do
    found=$(xdotool search --onlyvisible --name '^Morvanta$' 2>/dev/null || true)
    [[ $(grep -c . <<<"$found") -ge $count ]] && { window=$(head -n1 <<<"$found"); break; }
    kill -0 "$app_pid" 2>/dev/null || fail "the application ended before its window appeared"
    sleep 0.1
  done
  [[ -n "$window" ]] || fail "no window named Morvanta appeared"
  eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y, WIDTH, HEIGHT
  # Let the first paint land.
  sleep 1
}

# Waits for the application to end (a guard against a hang only) and checks
# its exit code.
expect_exit_zero() {
  local started=$SECONDS status=0
  for _ in $(seq 600); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the application did not end after $1"
  wait "$app_pid" || status=$?
  app_pid=
  echo "ended after $1 in about $((SECONDS - started)) s with exit code $status"
  [[ $status -eq 0 ]] || fail "exit code $status after $1"
}

# Waits up to $2 seconds (a hang guard) until the command $1 succeeds.
wait_for() {
  for _ in $(seq $(($2 * 10))); do eval "$1" && return 0; sleep 0.1; done
  return 1
}
