#!/usr/bin/env python3
"""Judges the video input PNGs the conversion test wrote: every pixel of a colour grid tagged
Display P3, Adobe RGB or Rec.709 must equal lcms2's transicc conversion to the standard sRGB
profile, re-encoded with the BT.709 transfer, within one 8-bit step. Arguments: the output
folder, the fixture folder and the built-in Display P3 profile."""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'resources'))
import generate_icc_profiles as gen  # noqa: E402
from PIL import Image  # noqa: E402

REC709_CHRM = (31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)
failures = []


def video_byte(srgb):
    """sRGB-encoded 0..1 to the BT.709-encoded byte, as the add-on's transfer table."""
    x = srgb / 12.92 if srgb <= 0.04045 else ((srgb + 0.055) / 1.055) ** 2.4
    x = 4.5 * x if x < 0.018 else 1.099 * x ** 0.45 - 0.099
    return int(x * 255 + 0.5)


def transicc(profile, target, colours):
    text = '\n'.join(f'{r} {g} {b}' for r, g, b in colours) + '\n'
    run = subprocess.run(['transicc', '-n', '-i', profile, '-o', target], input=text, capture_output=True, text=True,
                         timeout=60)
    if run.returncode != 0:
        failures.append(f'transicc failed on {profile}: {run.stderr}')
        return []
    rows = [line.split() for line in run.stdout.splitlines()]
    return [tuple(min(255.0, max(0.0, float(v))) for v in row) for row in rows if len(row) == 3]


def chunks(path):
    with open(path, 'rb') as file:
        data = file.read()
    found, at = {}, 8
    while at + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc = struct.unpack('>I', data[at + 8 + length:at + 12 + length])[0]
        if zlib.crc32(kind + body) & 0xffffffff != crc:
            failures.append(f'{path}: bad CRC in {kind}')
        found.setdefault(kind.decode('latin-1'), body)
        at += 12 + length
    return found


def check_grid(output, fixture, profile, target):
    if not os.path.exists(output):
        failures.append(f'{output} was not written')
        return
    source = Image.open(fixture).convert('RGB')
    result = Image.open(output)
    if result.mode != 'RGB' or result.size != source.size:
        failures.append(f'{output}: {result.mode} {result.size}, want RGB {source.size}')
        return
    found = chunks(output)
    if 'iCCP' in found or 'sRGB' in found:
        failures.append(f'{output}: carries a colour profile')
    if found.get('cHRM') != struct.pack('>8I', *REC709_CHRM):
        failures.append(f'{output}: cHRM missing or not Rec.709')
    colours = list(source.getdata())
    expected = transicc(profile, target, colours) if profile else [tuple(float(v) for v in c) for c in colours]
    worst = 0
    for index, (got, want) in enumerate(zip(result.getdata(), expected)):
        for channel in range(3):
            difference = abs(got[channel] - video_byte(want[channel] / 255.0))
            worst = max(worst, difference)
            if difference > 1:
                failures.append(f'{os.path.basename(output)} pixel {index} {colours[index]}: got {got}, '
                                f'lcms2 {tuple(round(v, 2) for v in want)}')
                break
    print(f'{os.path.basename(output)}: {len(expected)} pixels, largest difference {worst}')


def main(output_dir, fixtures, display_p3):
    with tempfile.TemporaryDirectory() as folder:
        # The standard sRGB profile of the test prefix, made by the same generator.
        srgb = os.path.join(folder, 'srgb.icc')
        with open(srgb, 'wb') as file:
            file.write(gen.srgb_v2())
        grids = (('grid_p3.png', display_p3), ('grid_adobe.png', os.path.join(fixtures, 'adobe_rgb.icc')),
                 ('grid_rec709.png', os.path.join(fixtures, 'rec709.icc')), ('grid_plain.png', None))
        for name, profile in grids:
            check_grid(os.path.join(output_dir, name), os.path.join(fixtures, name), profile, srgb)
    for failure in failures[:40]:
        print('FAIL:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:4]))
