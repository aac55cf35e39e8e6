#!/usr/bin/env python3
"""Draws the breakout example's data: its sprites as palette-based PNG pictures in the
library's default palette (colour 0 transparent), and its sounds as WAV files. The
files it writes are kept in the tree beside it, as a game's drawn pictures and recorded
sounds would be; the build turns the pictures into the sprite file breakout.qlx.

    build/tools/qlxpic default-palette default.pal
    python3 examples/breakout/draw_data.py default.pal examples/breakout
"""
import struct
import sys
import wave
import zlib

# The sprites, one character a pixel: '.' is transparent, the others the colours below.
PADDLE = [
    "..rrrWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWrrr..",
    ".rRRRggggggggggggggggggggggggggggggRRRr.",
    "rRRRRggggggggggggggggggggggggggggggRRRRr",
    "dRRRRssssssssssssssssssssssssssssssRRRRd",
    ".dddddddddddddddddddddddddddddddddddddd.",
    "..dddddddddddddddddddddddddddddddddddd..",
]
BALL = [
    ".WWWW.",
    "WWWWgg",
    "WWWggs",
    "Wggggs",
    "ggggss",
    ".ssss.",
]
BRICK = [
    "LLLLLLLLLLLLLLLLLLLLLLL.",
    "LCCCCCCCCCCCCCCCCCCCCCD.",
    "LCCCCCCCCCCCCCCCCCCCCCD.",
    "LCCCCCCCCCCCCCCCCCCCCCD.",
    "LCCCCCCCCCCCCCCCCCCCCCD.",
    "LCCCCCCCCCCCCCCCCCCCCCD.",
    "DDDDDDDDDDDDDDDDDDDDDDD.",
    "........................",
]
# The grey and red of the paddle and the ball: white, light grey, grey, shadow; red, dark red.
GREYS = {"W": 31, "g": 27, "s": 23, "d": 19, "r": 64, "R": 40}
# Each row of bricks, from the top: its colour in the default palette's bright wheel
# (32 to 55), with the light (+ 24) and dark (+ 72) entries of the same hue.
BRICK_HUES = [40, 42, 44, 48, 52, 54]


def png(path, rows, legend, palette):
    """A palette-based PNG of the rows, with the whole palette and colour 0 transparent."""
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + bytes(0 if c == "." else legend[c] for c in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", palette))
        f.write(chunk(b"tRNS", b"\0"))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def wav(path, samples, rate=22050):
    """A 16-bit mono WAV file."""
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(b"".join(struct.pack("<h", s) for s in samples))


def tone(start_hz, end_hz, ms, loudness, rate=22050):
    """A square wave gliding from one pitch to another, falling off to silence, in whole numbers."""
    n = rate * ms // 1000
    out, phase = [], 0
    for i in range(n):
        hz = start_hz + (end_hz - start_hz) * i // n
        phase = (phase + hz * 65536 // rate) & 0xFFFF
        level = loudness * (n - i) // n
        out.append(level if phase < 0x8000 else -level)
    return out


def main():
    palette_file, folder = sys.argv[1], sys.argv[2]
    with open(palette_file, "rb") as f:
        palette = f.read(768)
    png(f"{folder}/paddle.png", PADDLE, GREYS, palette)
    png(f"{folder}/ball.png", BALL, GREYS, palette)
    for row, hue in enumerate(BRICK_HUES):
        png(f"{folder}/brick{row}.png", BRICK, {"C": hue, "L": hue + 24, "D": hue + 72}, palette)
    wav(f"{folder}/paddle.wav", tone(330, 330, 60, 9000))
    wav(f"{folder}/brick.wav", tone(988, 1319, 50, 7000))
    wav(f"{folder}/lost.wav", tone(440, 110, 500, 10000))


if __name__ == "__main__":
    main()
