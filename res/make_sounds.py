#!/usr/bin/env python3
"""Makes the event sounds under <folder>/sound.

Usage: make_sounds.py <program folder>

Eight short PCM WAV files (mono, 16-bit, 22050 Hz), each a distinct pattern of tones with soft edges so
nothing clicks: startup, sendmsg, msgcoming, folder, somelink, online, ring and call. ring and call are
played in a loop and end in a pause, so the loop has a rhythm. Standard library only; the same files
come out on every run.
"""

import array
import math
import os
import sys
import wave

RATE = 22050
VOLUME = 0.45

# Note name -> frequency in Hz (equal temperament around A4 = 440 Hz).
NOTES = {"C5": 523.25, "E5": 659.26, "G5": 783.99, "A5": 880.0, "C6": 1046.5, "D6": 1174.66, "E6": 1318.51,
         "G4": 392.0, "A4": 440.0}


def tone(freq, seconds, decay=0.0, second=None):
    """A tone with 5 ms fades at both ends; decay > 0 lets it die away; second adds a partner frequency."""
    count = int(RATE * seconds)
    fade = max(1, int(RATE * 0.005))
    samples = []
    for i in range(count):
        t = i / RATE
        value = math.sin(2 * math.pi * freq * t)
        if second:
            value = (value + math.sin(2 * math.pi * second * t)) / 2
        if decay:
            value *= math.exp(-decay * t)
        edge = min(1.0, i / fade, (count - 1 - i) / fade)
        samples.append(value * edge)
    return samples


def rest(seconds):
    return [0.0] * int(RATE * seconds)


def glide(start, end, seconds):
    """A tone whose pitch moves from start to end."""
    count = int(RATE * seconds)
    fade = max(1, int(RATE * 0.005))
    phase = 0.0
    samples = []
    for i in range(count):
        freq = start + (end - start) * i / count
        phase += 2 * math.pi * freq / RATE
        edge = min(1.0, i / fade, (count - 1 - i) / fade)
        samples.append(math.sin(phase) * edge)
    return samples


SOUNDS = {
    "startup": lambda: tone(NOTES["C5"], 0.14) + tone(NOTES["E5"], 0.14) + tone(NOTES["G5"], 0.30, decay=6),
    "sendmsg": lambda: glide(1400, 700, 0.12),
    "msgcoming": lambda: tone(NOTES["E6"], 0.16, decay=8) + tone(NOTES["C6"], 0.28, decay=8),
    "folder": lambda: tone(NOTES["A4"], 0.12, decay=25),
    "somelink": lambda: tone(NOTES["A5"], 0.07) + rest(0.04) + tone(NOTES["D6"], 0.07),
    "online": lambda: tone(NOTES["G5"], 0.12, decay=5) + tone(NOTES["C6"], 0.25, decay=7),
    "ring": lambda: tone(440, 0.4, second=480) + rest(0.2) + tone(440, 0.4, second=480) + rest(0.8),
    "call": lambda: (tone(660, 0.1) + rest(0.08)) * 3 + rest(0.7),
}


def write_wav(path, samples):
    data = array.array("h", (int(max(-1.0, min(1.0, s)) * VOLUME * 32767) for s in samples))
    if sys.byteorder != "little":
        data.byteswap()
    tmp = path + ".tmp"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_sounds.py <program folder>\n")
        return 2
    folder = os.path.join(sys.argv[1], "sound")
    os.makedirs(folder, exist_ok=True)
    for name, make in SOUNDS.items():
        write_wav(os.path.join(folder, name + ".wav"), make())
    return 0


if __name__ == "__main__":
    sys.exit(main())
