#!/usr/bin/env python3
"""Checks the built-in ICC profiles: the committed bytes are what the generator makes, the tag
layout is as the add-on expects, and lcms2's transicc reads them with the published colours."""

import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'resources'))
import generate_icc_profiles as gen  # noqa: E402

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def transicc(profile_path, output, values, relative=False):
    args = ['transicc', '-n', '-i', profile_path, '-o', output] + (['-t', '1'] if relative else [])
    run = subprocess.run(args, input=values + '\n', capture_output=True, text=True, timeout=30)
    check(run.returncode == 0, f'transicc failed on {profile_path}: {run.stderr}')
    numbers = [float(x) for x in run.stdout.split() if x.replace('.', '', 1).replace('-', '', 1).isdigit()]
    return numbers[-3:]


def near(actual, expected, tolerance):
    return len(actual) == len(expected) and all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


def tags(profile):
    count = struct.unpack('>I', profile[128:132])[0]
    return [profile[132 + 12 * i:136 + 12 * i] for i in range(count)]


builtins = {
    'display_p3.icc': (gen.display_p3(), 492),
    'dci_p3_dci.icc': (gen.dci_p3_dci(), 476),
}
for name, (generated, size) in builtins.items():
    path = os.path.join(ROOT, 'resources', name)
    with open(path, 'rb') as file:
        committed = file.read()
    check(committed == generated, f'{name}: committed bytes differ from the generator; rerun it')
    check(len(committed) == size, f'{name}: {len(committed)} bytes, want {size}')
    check(committed[8:12] == b'\x04\x20\x00\x00', f'{name}: not ICC 4.2')
    check(tags(committed) == [b'desc', b'cprt', b'wtpt', b'chad', b'rXYZ', b'gXYZ', b'bXYZ', b'rTRC', b'gTRC', b'bTRC'],
          f'{name}: tag order')
    offsets = [committed[136 + 12 * i:140 + 12 * i] for i in range(7, 10)]
    check(len(set(offsets)) == 1, f'{name}: the three TRC tags must share their data')

p3 = os.path.join(ROOT, 'resources', 'display_p3.icc')
dci = os.path.join(ROOT, 'resources', 'dci_p3_dci.icc')
# Same white and tone curve as sRGB: white and grey pass through unchanged.
check(near(transicc(p3, '*sRGB', '255 255 255'), [255, 255, 255], 0.1), 'Display P3 white is not sRGB white')
check(near(transicc(p3, '*sRGB', '127.5 127.5 127.5'), [127.5, 127.5, 127.5], 0.1), 'Display P3 grey')
# The published D50-adapted Display P3 red.
check(near(transicc(p3, '*XYZ', '255 0 0', relative=True), [51.51, 24.12, -0.10], 0.05), 'Display P3 red')
# Gamma 2.6: grey 0.5 has Y = 0.5^2.6 = 0.165, L* 47.6; relative intent keeps it neutral.
check(near(transicc(dci, '*Lab', '127.5 127.5 127.5', relative=True), [47.62, 0, 0], 0.05), 'DCI P3 grey')

with tempfile.TemporaryDirectory() as folder:
    srgb = os.path.join(folder, 'srgb.icc')
    gen.main(['', '--srgb', srgb])
    check(near(transicc(srgb, '*sRGB', '128 64 32'), [128, 64, 32], 0.1), 'generated sRGB profile')

for failure in failures:
    print('FAIL:', failure)
sys.exit(1 if failures else 0)
