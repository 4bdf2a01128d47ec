#!/usr/bin/env python3
"""Writes the setup wizard's test sound: two seconds of a soft two-note chime, 16-bit mono PCM at 22050 Hz,
made to loop without a click (every note starts and ends at silence)."""

import math
import struct
import sys
import wave

RATE = 22050


def note(frequency, seconds, volume=0.35):
    count = int(RATE * seconds)
    samples = []
    for i in range(count):
        # A quick rise and a long fall, so each note ends at silence.
        envelope = min(1.0, i / (RATE * 0.01)) * (1.0 - i / count) ** 2
        samples.append(int(32767 * volume * envelope * math.sin(2 * math.pi * frequency * i / RATE)))
    return samples


def main():
    samples = note(659.25, 0.5) + note(523.25, 0.5) + [0] * RATE
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))


if __name__ == "__main__":
    main()
