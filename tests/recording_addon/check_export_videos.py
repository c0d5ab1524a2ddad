#!/usr/bin/env python3
"""Judges the videos the add-on export tests left in bin/export_e2e with Debian's ffprobe: each
line of a subfolder's expected.txt names an MP4 (relative to that subfolder), its width, height
and frame count."""
import json
import pathlib
import subprocess
import sys


def probe(video):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
         "stream=codec_name,width,height,pix_fmt,nb_read_frames,color_primaries,color_transfer,color_space:"
         "format=format_name",
         "-of", "json", str(video)],
        check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    return data["streams"][0], data["format"]


def main():
    lines = []
    for listing in sorted(pathlib.Path(sys.argv[1]).glob("*/expected.txt")):
        lines += [(listing.parent, line) for line in listing.read_text(encoding="utf-8").splitlines()]
    if not lines:
        print("no expected.txt lists a video")
        return 1
    failures = []
    for folder, line in lines:
        name, width, height, frames = line.rsplit(" ", 3)
        video = folder / name
        if not video.is_file():
            failures.append(f"{name}: missing")
            continue
        stream, container = probe(video)
        want = {"codec_name": "h264", "width": int(width), "height": int(height), "pix_fmt": "yuv420p",
                "nb_read_frames": frames, "color_primaries": "bt709", "color_transfer": "bt709",
                "color_space": "bt709"}
        for key, value in want.items():
            if stream.get(key) != value:
                failures.append(f"{name}: {key} is {stream.get(key)!r}, expected {value!r}")
        if "mp4" not in container.get("format_name", ""):
            failures.append(f"{name}: container {container.get('format_name')!r}")
    for failure in failures:
        print(failure)
    print(f"{len(lines)} videos checked, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
