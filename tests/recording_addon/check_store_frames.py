#!/usr/bin/env python3
"""Decodes the frames the add-on test left in bin/store_e2e with Pillow: the pixels, PNG alpha,
JPEG composed on white, and the embedded Display P3 profile."""
import pathlib
import sys

from PIL import Image

RECORDINGS = "延时录制_Recordings"


def pattern(columns, rows):
    """The test's cells: transparent, half-transparent and opaque columns."""
    for v in range(rows):
        for u in range(columns):
            alpha = 0 if u == 0 else 128 if u == 1 else 255
            yield u, v, (40 * u + 10, 60 * v + 20, 200 - 30 * u, alpha)


def on_white(c, a):
    return (255 * 255 - (255 - c) * a + 127) // 255


def main():
    root = pathlib.Path(sys.argv[1])
    profile = pathlib.Path(sys.argv[2]).read_bytes()
    failures = []

    for png in (root / "png" / RECORDINGS / "frames" / "frame_000001.png", root / "steps" / "step_001.png"):
        image = Image.open(png)
        if image.mode != "RGBA":
            failures.append(f"{png}: mode {image.mode}")
        if image.info.get("icc_profile") != profile:
            failures.append(f"{png}: embedded profile differs")
        for x, y, expected in pattern(4, 3):
            if image.getpixel((x, y)) != expected:
                failures.append(f"{png}: pixel {x},{y} is {image.getpixel((x, y))}, expected {expected}")

    jpeg = root / "jpeg" / RECORDINGS / "frames" / "frame_000001.jpg"
    image = Image.open(jpeg)
    if image.format != "JPEG" or image.mode != "RGB":
        failures.append(f"{jpeg}: {image.format} {image.mode}")
    if image.info.get("icc_profile") != profile:
        failures.append(f"{jpeg}: embedded profile differs")
    for u, v, (r, g, b, a) in pattern(3, 2):
        x, y = 16 * u + 8, 16 * v + 8  # the middle of each flat 16 x 16 cell
        expected = (on_white(r, a), on_white(g, a), on_white(b, a))
        actual = image.getpixel((x, y))
        if max(abs(p - q) for p, q in zip(actual, expected)) > 12:
            failures.append(f"{jpeg}: pixel {x},{y} is {actual}, expected about {expected}")

    for failure in failures:
        print(failure)
    print("frames checked" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
