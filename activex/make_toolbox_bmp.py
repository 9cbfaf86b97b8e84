#!/usr/bin/env python3
"""Writes VeldanX.bmp, the control's toolbox image: 16 x 15 pixels, 16 colours."""
import struct
import sys

# The standard 16-colour palette (index: 0 black, 7 light grey, 8 dark grey, 9 blue, 15 white).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]

# A page of hex rows: an offset column (dark grey), value pairs (blue) and a caret (red).
ROWS = [
    "7777777777777777",
    "8888888888888888",
    "8FFFFFFFFFFFFFF8",
    "8F88FCCFCCFCCFF8",
    "8FFFFFFFFFFFFFF8",
    "8F88FCCFCCFCCFF8",
    "8FFFFFFFFFFFFFF8",
    "8F88FCCF99FCCFF8",
    "8FFFFFFFFFFFFFF8",
    "8F88FCCFCCFCCFF8",
    "8FFFFFFFFFFFFFF8",
    "8F88FCCFCCFFFFF8",
    "8FFFFFFFFFFFFFF8",
    "8888888888888888",
    "7777777777777777",
]

def main(path):
    width, height = 16, len(ROWS)
    row_bytes = ((width * 4 + 31) // 32) * 4
    pixels = b""
    for row in reversed(ROWS):  # bottom-up
        line = bytes((int(row[x], 16) << 4) | int(row[x + 1], 16) for x in range(0, width, 2))
        pixels += line + b"\0" * (row_bytes - len(line))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + pixels)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "VeldanX.bmp")
