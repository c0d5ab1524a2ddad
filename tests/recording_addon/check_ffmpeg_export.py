#!/usr/bin/env python3
"""Judges the MP4s the FFmpeg export test encoded (bin folder ffmpeg_e2e) with Debian's ffprobe:
frame count, size, H.264 in yuv420p, the Rec.709 limited-range tags, and moov before mdat
(faststart)."""
import json
import pathlib
import struct
import subprocess
import sys


def top_level_boxes(path):
    names = []
    with open(path, "rb") as f:
        while True:
            header = f.read(8)
            if len(header) < 8:
                return names
            size, kind = struct.unpack(">I4s", header)
            if size == 1:
                size = struct.unpack(">Q", f.read(8))[0]
                f.seek(size - 16, 1)
            elif size == 0:
                names.append(kind.decode("latin-1"))
                return names
            else:
                f.seek(size - 8, 1)
            names.append(kind.decode("latin-1"))


def check(case, failures):
    expected = dict(line.split("=", 1) for line in (case / "expected.txt").read_text().splitlines() if line)
    video = case.parent / expected["video"].replace("\\", "/")
    probe = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
         "stream=codec_name,width,height,pix_fmt,color_space,color_transfer,color_primaries,color_range,nb_read_frames",
         "-of", "json", str(video)], capture_output=True, text=True)
    if probe.returncode != 0:
        failures.append(f"{video}: ffprobe failed: {probe.stderr.strip()}")
        return
    stream = json.loads(probe.stdout)["streams"][0]
    wanted = {
        "codec_name": "h264", "pix_fmt": "yuv420p", "width": int(expected["width"]),
        "height": int(expected["height"]), "nb_read_frames": expected["frames"], "color_space": "bt709",
        "color_transfer": "bt709", "color_primaries": "bt709", "color_range": "tv",
    }
    for key, value in wanted.items():
        if stream.get(key) != value:
            failures.append(f"{video}: {key} is {stream.get(key)!r}, expected {value!r}")
    boxes = top_level_boxes(video)
    if "moov" not in boxes or "mdat" not in boxes or boxes.index("moov") > boxes.index("mdat"):
        failures.append(f"{video}: boxes {boxes}, expected moov before mdat")


def main():
    root = pathlib.Path(sys.argv[1])
    cases = sorted(p.parent for p in root.glob("*/expected.txt"))
    failures = []
    if not cases:
        failures.append(f"no encoded videos under {root}")
    for case in cases:
        check(case, failures)
    for failure in failures:
        print(failure)
    print(f"{len(cases)} videos checked" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
