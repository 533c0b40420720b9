#!/usr/bin/env python3
"""Extracts the samples of a SoundFont 2 file whose names start with any of
the given prefixes, as 16-bit mono WAV files at their own sample rate:
  sf2_extract.py FILE.sf2 OUTDIR PREFIX [PREFIX ...]
Prints one line per file written."""
import os
import re
import struct
import sys
import wave


def chunks(data, offset, end):
    while offset + 8 <= end:
        ident, size = struct.unpack_from("<4sI", data, offset)
        yield ident, offset + 8, size
        offset += 8 + size + (size & 1)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    path, outdir, prefixes = sys.argv[1], sys.argv[2], sys.argv[3:]
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"sfbk":
        sys.exit(f"{path}: not a SoundFont 2 file")
    smpl = shdr = None
    for ident, start, size in chunks(data, 12, len(data)):
        if ident != b"LIST":
            continue
        kind = data[start:start + 4]
        for sub, s, n in chunks(data, start + 4, start + size):
            if kind == b"sdta" and sub == b"smpl":
                smpl = (s, n)
            if kind == b"pdta" and sub == b"shdr":
                shdr = (s, n)
    if smpl is None or shdr is None:
        sys.exit(f"{path}: no sample data")
    os.makedirs(outdir, exist_ok=True)
    written = 0
    for k in range(shdr[1] // 46 - 1):  # the last record is the terminal one
        rec = data[shdr[0] + 46 * k: shdr[0] + 46 * (k + 1)]
        name = rec[:20].split(b"\0")[0].decode("latin-1")
        start, end, _, _, rate = struct.unpack_from("<5I", rec, 20)
        if not any(name.startswith(p) for p in prefixes) or end <= start:
            continue
        pcm = data[smpl[0] + 2 * start: smpl[0] + 2 * end]
        safe = re.sub(r"[^A-Za-z0-9_-]+", "_", name).strip("_")
        target = os.path.join(outdir, f"{safe}.wav")
        with wave.open(target, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(pcm)
        print(target)
        written += 1
    if written == 0:
        sys.exit(f"{path}: no sample starts with {' or '.join(prefixes)}")


if __name__ == "__main__":
    main()
