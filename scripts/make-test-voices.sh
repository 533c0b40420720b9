#!/usr/bin/env bash
# Writes the voice-model tests' material, 48 kHz mono WAVs, to OUTDIR
# (default build/test-voices): espeak-ng speech at pitches 10, 50 and 90,
# Front_Center.wav (alsa-utils), voice.wav (puredata-doc) and the sustained
# solo_vox and Ahh Choir samples of FluidR3_GM.sf2 (fluid-soundfont-gm).
# Nothing here is committed. A missing package fails the run by name.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out="${1:-build/test-voices}"
need() { # need PACKAGE PATH-OR-COMMAND
  if [[ "$2" == /* ]]; then [[ -e "$2" ]] && return 0; else command -v "$2" >/dev/null && return 0; fi
  echo "make-test-voices: missing package $1 (no $2)" >&2
  exit 1
}
need sox sox
need espeak-ng espeak-ng
need python3 python3
need alsa-utils /usr/share/sounds/alsa/Front_Center.wav
need puredata-doc /usr/share/puredata/doc/sound/voice.wav
need fluid-soundfont-gm /usr/share/sounds/sf2/FluidR3_GM.sf2
mkdir -p "$out"
to48k() { sox -V1 "$1" -r 48000 -c 1 -b 32 -e floating-point "$2"; }
sentence="The quick brown fox jumps over the lazy dog. A voice changer keeps every word clear."
for pitch in 10 50 90; do
  espeak-ng -p "$pitch" -w "$out/raw-espeak.wav" "$sentence"
  to48k "$out/raw-espeak.wav" "$out/espeak-$pitch.wav"
done
to48k /usr/share/sounds/alsa/Front_Center.wav "$out/Front_Center.wav"
to48k /usr/share/puredata/doc/sound/voice.wav "$out/voice.wav"
tmp="$out/sf2"
python3 tests/tools/sf2_extract.py /usr/share/sounds/sf2/FluidR3_GM.sf2 "$tmp" solo_vox "Ahh Choir" >/dev/null
for f in "$tmp"/solo_vox_*.wav "$tmp"/Ahh_Choir_*_L.wav; do
  to48k "$f" "$out/$(basename "$f")"
done
rm -rf "$tmp" "$out/raw-espeak.wav"
ls "$out" | wc -l | xargs echo "make-test-voices: wrote files:"
