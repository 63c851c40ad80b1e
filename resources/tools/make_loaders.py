#!/usr/bin/env python3
"""Writes the animated GIF loaders into the directory given as the only argument.

A loader is a ring of eight dots in which one bright dot runs clockwise with a
fading tail, in the interface's green family. Pure Python (GIF89a with its own
LZW encoder), so the build needs no imaging package.
"""
import math
import os
import sys

# Index 0 is transparent; the others are the palette's green family.
PALETTE = [(255, 255, 255), (0x40, 0xA0, 0x6B), (0x60, 0xC0, 0x8B), (0xBA, 0xE9, 0xCF)]
DOTS = 8
FRAME_DELAY_CS = 9  # hundredths of a second per frame

LOADERS = {
    "images/main_window/loader.gif": 32,
    "images/system_tray_window/loader.gif": 16,
}


def lzw(pixels, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    state = {"bits": 0, "count": 0}

    def emit(code, size):
        state["bits"] |= code << state["count"]
        state["count"] += size
        while state["count"] >= 8:
            out.append(state["bits"] & 0xFF)
            state["bits"] >>= 8
            state["count"] -= 8

    def fresh():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, size = fresh()
    emit(clear, size)
    word = bytes([pixels[0]])
    for value in pixels[1:]:
        longer = word + bytes([value])
        if longer in table:
            word = longer
            continue
        emit(table[word], size)
        if next_code < 4096:
            table[longer] = next_code
            next_code += 1
            # The reader widens its codes one entry later than it adds them.
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table, next_code, size = fresh()
        word = bytes([value])
    emit(table[word], size)
    emit(end, size)
    if state["count"]:
        out.append(state["bits"] & 0xFF)
    return bytes(out)


def sub_blocks(data):
    blocks = bytearray()
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        blocks.append(len(chunk))
        blocks += chunk
    blocks.append(0)
    return bytes(blocks)


def frame_pixels(size, lead):
    centre = (size - 1) / 2.0
    ring = size * 0.34
    dot = max(1.2, size * 0.085)
    pixels = bytearray(size * size)
    for index in range(DOTS):
        behind = (lead - index) % DOTS
        colour = 1 if behind == 0 else 2 if behind <= 2 else 3
        angle = 2 * math.pi * index / DOTS - math.pi / 2
        cx = centre + ring * math.cos(angle)
        cy = centre + ring * math.sin(angle)
        for y in range(size):
            for x in range(size):
                if (x - cx) ** 2 + (y - cy) ** 2 <= dot * dot:
                    pixels[y * size + x] = colour
    return bytes(pixels)


def gif(size):
    data = bytearray(b"GIF89a")
    data += size.to_bytes(2, "little") * 2
    data += bytes([0xF1, 0, 0])  # global colour table of 4 entries
    for red, green, blue in PALETTE:
        data += bytes([red, green, blue])
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for lead in range(DOTS):
        # Restore to background after each frame; index 0 transparent.
        data += b"\x21\xF9\x04" + bytes([0x09]) + FRAME_DELAY_CS.to_bytes(2, "little") + b"\x00\x00"
        data += b"\x2C" + (0).to_bytes(2, "little") * 2 + size.to_bytes(2, "little") * 2 + b"\x00"
        data += bytes([2]) + sub_blocks(lzw(frame_pixels(size, lead), 2))
    data += b"\x3B"
    return bytes(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_loaders.py <output directory>")
    for path, size in LOADERS.items():
        target = os.path.join(sys.argv[1], path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as handle:
            handle.write(gif(size))


if __name__ == "__main__":
    main()
