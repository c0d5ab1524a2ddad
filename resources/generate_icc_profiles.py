#!/usr/bin/env python3
"""Builds matrix/TRC RGB ICC profiles from published colour space definitions.

Run without arguments to rewrite the add-on's two built-in profiles beside this script:
  display_p3.icc  - "Display P3": DCI-P3 primaries, D65 white, the sRGB tone curve (ICC v4.2)
  dci_p3_dci.icc  - "DCI P3 DCI": DCI-P3 primaries, DCI white (0.314, 0.351), gamma 2.6 (ICC v4.2)
The functions are also used to make test fixtures and the test prefix's sRGB profile.
"""

import hashlib
import os
import struct
import sys

D50 = (0.9642, 1.0, 0.8249)

P3_PRIMARIES = ((0.680, 0.320), (0.265, 0.690), (0.150, 0.060))
SRGB_PRIMARIES = ((0.64, 0.33), (0.30, 0.60), (0.15, 0.06))
ADOBE_RGB_PRIMARIES = ((0.64, 0.33), (0.21, 0.71), (0.15, 0.06))
D65_WHITE = (0.3127, 0.3290)
DCI_WHITE = (0.314, 0.351)

# IEC 61966-2-1 as a type 3 parametric curve: Y = (aX + b)^g for X >= d, else cX.
SRGB_CURVE = (2.4, 0.947861, 0.052139, 0.077393, 0.040451)

BRADFORD = ((0.8951, 0.2664, -0.1614), (-0.7502, 1.7135, 0.0367), (0.0389, -0.0685, 1.0296))


def mat_mul(a, b):
    return tuple(tuple(sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)) for i in range(3))


def mat_vec(a, v):
    return tuple(sum(a[i][k] * v[k] for k in range(3)) for i in range(3))


def mat_inv(m):
    (a, b, c), (d, e, f), (g, h, i) = m
    det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g)
    return ((e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det), \
           ((f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det), \
           ((d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det)


def xy_to_xyz(x, y):
    return (x / y, 1.0, (1.0 - x - y) / y)


def rgb_to_xyz_matrix(primaries, white):
    """Columns are the XYZ of the red, green and blue primaries, scaled so RGB 1,1,1 is the white."""
    columns = [xy_to_xyz(*p) for p in primaries]
    m = tuple(tuple(columns[j][i] for j in range(3)) for i in range(3))
    scale = mat_vec(mat_inv(m), xy_to_xyz(*white))
    return tuple(tuple(m[i][j] * scale[j] for j in range(3)) for i in range(3))


def bradford_to_d50(white):
    source = mat_vec(BRADFORD, xy_to_xyz(*white))
    target = mat_vec(BRADFORD, D50)
    diag = ((target[0] / source[0], 0, 0), (0, target[1] / source[1], 0), (0, 0, target[2] / source[2]))
    return mat_mul(mat_inv(BRADFORD), mat_mul(diag, BRADFORD))


def s15f16(value):
    return struct.pack('>i', int(round(value * 65536)))


def xyz_tag(xyz):
    return b'XYZ ' + bytes(4) + b''.join(s15f16(v) for v in xyz)


def sf32_tag(matrix):
    return b'sf32' + bytes(4) + b''.join(s15f16(v) for row in matrix for v in row)


def mluc_tag(text, language=b'en', country=b'US'):
    encoded = text.encode('utf-16-be')
    return b'mluc' + bytes(4) + struct.pack('>II', 1, 12) + language + country + struct.pack('>II', len(encoded), 28) + encoded


def text_description_tag(ascii_text, unicode_text=None):
    """ICC v2 textDescriptionType; unicode_text None writes no Unicode description."""
    ascii_bytes = ascii_text.encode('ascii') + b'\0'
    tag = b'desc' + bytes(4) + struct.pack('>I', len(ascii_bytes)) + ascii_bytes
    if unicode_text is None:
        tag += struct.pack('>II', 0, 0)
    else:
        encoded = unicode_text.encode('utf-16-be') + b'\0\0'
        tag += struct.pack('>II', 0x656E5553, len(encoded) // 2) + encoded
    # Empty ScriptCode part: code 0, count 0, 67 reserved bytes.
    return tag + bytes(2) + bytes(1) + bytes(67)


def text_tag(text):
    return b'text' + bytes(4) + text.encode('ascii') + b'\0'


def para_tag(function_type, params):
    return b'para' + bytes(4) + struct.pack('>HH', function_type, 0) + b''.join(s15f16(p) for p in params)


def curv_gamma_tag(gamma):
    return b'curv' + bytes(4) + struct.pack('>IH', 1, int(round(gamma * 256))) + bytes(2)


def curv_table_tag(function, entries=1024):
    values = [max(0, min(65535, int(round(function(i / (entries - 1)) * 65535)))) for i in range(entries)]
    return b'curv' + bytes(4) + struct.pack('>I', entries) + b''.join(struct.pack('>H', v) for v in values)


def srgb_decode(x):
    return x / 12.92 if x <= 0.04045 else ((x + 0.055) / 1.055) ** 2.4


def pad4(data):
    return data + bytes((4 - len(data) % 4) % 4)


def build_profile(tags, version=0x04200000, device_class=b'mntr', colour_space=b'RGB ', pcs=b'XYZ '):
    """tags: list of (signature, data); equal data objects share one stored copy (the TRCs)."""
    table = b''
    body = b''
    offsets = {}
    data_start = 128 + 4 + 12 * len(tags)
    for signature, data in tags:
        key = id(data)
        if key not in offsets:
            offsets[key] = data_start + len(body)
            body += pad4(data)
        table += signature + struct.pack('>II', offsets[key], len(data))
    size = data_start + len(body)
    header = struct.pack('>I', size) + bytes(4) + struct.pack('>I', version) + device_class + colour_space + pcs
    header += struct.pack('>6H', 2024, 1, 1, 0, 0, 0) + b'acsp' + bytes(4) + bytes(4) + bytes(4) + bytes(4)
    header += bytes(8) + struct.pack('>I', 0) + b''.join(s15f16(v) for v in D50) + bytes(4)
    header += bytes(16) + bytes(28)
    assert len(header) == 128
    profile = bytearray(header + struct.pack('>I', len(tags)) + table + body)
    if version >= 0x04000000:
        # Profile ID: MD5 over the profile with flags, rendering intent and the ID itself zeroed.
        hashed = bytearray(profile)
        hashed[44:48] = bytes(4)
        hashed[64:68] = bytes(4)
        hashed[84:100] = bytes(16)
        profile[84:100] = hashlib.md5(hashed).digest()
    return bytes(profile)


def matrix_trc_tags(description_tag, primaries, white, trc, copyright_tag, adapted_white=True):
    """desc, cprt, wtpt, chad, rXYZ, gXYZ, bXYZ, rTRC, gTRC, bTRC; colorants adapted to D50."""
    chad = bradford_to_d50(white)
    colorants = mat_mul(chad, rgb_to_xyz_matrix(primaries, white))
    tags = [(b'desc', description_tag), (b'cprt', copyright_tag), (b'wtpt', xyz_tag(D50 if adapted_white else xy_to_xyz(*white)))]
    tags.append((b'chad', sf32_tag(chad)))
    for index, signature in enumerate((b'rXYZ', b'gXYZ', b'bXYZ')):
        tags.append((signature, xyz_tag(tuple(colorants[row][index] for row in range(3)))))
    tags += [(b'rTRC', trc), (b'gTRC', trc), (b'bTRC', trc)]
    return tags


def display_p3():
    return build_profile(matrix_trc_tags(mluc_tag('Display P3'), P3_PRIMARIES, D65_WHITE,
                                         para_tag(3, SRGB_CURVE), mluc_tag('CC0')))


def dci_p3_dci():
    return build_profile(matrix_trc_tags(mluc_tag('DCI P3 DCI'), P3_PRIMARIES, DCI_WHITE,
                                         para_tag(0, (2.6,)), mluc_tag('CC0')))


def srgb_v2(description='sRGB IEC61966-2.1'):
    """An ICC v2 sRGB display profile with a 1024-entry tone curve, as Windows installs one."""
    return build_profile(matrix_trc_tags(text_description_tag(description, description), SRGB_PRIMARIES, D65_WHITE,
                                         curv_table_tag(srgb_decode), text_tag('CC0')),
                         version=0x02100000)


def main(argv):
    folder = os.path.dirname(os.path.abspath(__file__))
    if len(argv) > 2 and argv[1] == '--srgb':
        with open(argv[2], 'wb') as file:
            file.write(srgb_v2())
        return 0
    for name, data in (('display_p3.icc', display_p3()), ('dci_p3_dci.icc', dci_p3_dci())):
        with open(os.path.join(folder, name), 'wb') as file:
            file.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
