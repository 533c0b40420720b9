#!/usr/bin/env bash
# The whole application with real audio and model files, on a display (Xvfb
# in CI): against a JACK server of its own (the dummy back end) the audio
# device is JACK and the set-up is stored as a DEVICESETUP at SIGTERM; a
# copied executable whose shipped model is broken sets the user's copy aside,
# shows why on screen and stays silent. Screenshots go to the artefact
# folder. Usage: AudioUnderDisplay.sh <Morvanta> <artefact folder>
set -euo pipefail

app=$1
artifacts=$2
# shellcheck source=../support/AppUnderDisplayKit.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/AppUnderDisplayKit.sh"

command -v jackd >/dev/null || fail "jackd is not installed (package jackd2)"
server="morvanta-test-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
jackd -n "$server" --no-realtime -d dummy -r 48000 -p 128 >"$work/jackd.log" 2>&1 &
extra_pids+=($!)
JACK_DEFAULT_SERVER="$server" jack_wait -w -t 10 >/dev/null || fail "jackd did not start: $(cat "$work/jackd.log")"

text_in_status() {
  "$import_tool" -window root "$work/shot.png"
  cp "$work/shot.png" "$artifacts/$1"
  local brightest
  brightest=$("$convert_tool" "$work/shot.png" -crop "600x40+$((X + 20))+$((Y + 40))" -colorspace Gray \
    -format '%[fx:int(255*maxima)]' info:)
  (( brightest > 0x80 )) || fail "no status text on screen (brightest $brightest)"
}

# 1. JACK chosen in the stored set-up.
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<ApplicationSettings><Audio audioSetup="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot;/&gt;"/></ApplicationSettings>
XML
start_app JACK_DEFAULT_SERVER="$server"
wait_for 'grep -q "Audio device: JACK, system, 48000 Hz, 128 samples" "$work/app.log"' 10 ||
  fail "the audio device is not JACK at 48000 Hz, 128 samples"
text_in_status morvanta-jack.png
kill -TERM "$app_pid"
expect_exit_zero SIGTERM
grep -q 'audioSetup="&lt;DEVICESETUP deviceType=&quot;JACK&quot;' "$settings" ||
  fail "audioSetup does not hold the JACK DEVICESETUP: $(cat "$settings")"

# 2. A copy of the program whose shipped model is broken.
copy="$work/copy"
mkdir -p "$copy"
cp "$app" "$copy/Morvanta"
cp -r "$(dirname "$app")/Resources" "$copy/Resources"
mkdir -p "$copy/Resources/models"
printf 'not a model file' >"$copy/Resources/models/analytic.model"
shipped_sum=$(md5sum <"$copy/Resources/models/analytic.model")
# The first run copied the good shipped model for the user; this run makes
# its user copy from the broken one.
rm -f "$app_data/data/userdata.bin"
app="$copy/Morvanta"
start_app JACK_DEFAULT_SERVER="$server"
wait_for 'grep -q "Model: the voice model could not be loaded: " "$work/app.log"' 10 ||
  fail "no message about the broken model"
text_in_status morvanta-bad-model.png
ls "$app_data/data/"userdata.bin.rejected-* >/dev/null 2>&1 || fail "the broken user copy was not set aside"
[[ ! -e "$app_data/data/userdata.bin" ]] || fail "the broken user copy is still in place"
[[ "$(md5sum <"$copy/Resources/models/analytic.model")" == "$shipped_sum" ]] || fail "the shipped model changed"
kill -TERM "$app_pid"
expect_exit_zero "SIGTERM with a broken model"
echo "ok"
