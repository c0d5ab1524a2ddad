#!/usr/bin/env python3
"""Writes a stand-in Photoshop icon installation: "IconResources.idx" and the four icon packs
in the layout the companion reads, filled with simple glyphs of our own drawing (SVG for the
XLowRes/XHighRes packs, PNG for LowRes/HighRes). Usage: generate_photoshop_icon_packs.py OUT_DIR"""

import hashlib
import math
import os
import struct
import sys
import zlib

HEADER = b"Photoshop Icon Resource Index 1.0\n"
PACKS = ["PSIconsLowRes.dat", "PSIconsHighRes.dat", "PSIconsXLowRes.dat", "PSIconsXHighRes.dat"]

# Every (icon name, pack, variant) the HUD asks for, and a LowRes PNG beside each name.
WANTED = [
    ("ToolBrush", 3, 0), ("ToolWetBrush", 3, 6), ("ToolSmudge", 3, 6), ("ToolErase", 3, 0), ("ToolPencil", 3, 0),
    ("ToolStampClone", 3, 0), ("ToolSpotHeal", 2, 0), ("ToolHistory", 3, 0), ("ToolBlur", 3, 6), ("ToolSharpen", 3, 6),
    ("ToolDodge", 3, 0), ("ToolBurn", 3, 6), ("ToolGradient", 3, 0), ("ToolBucket", 3, 0), ("ToolMove", 3, 0),
    ("ToolMarqueeRect", 3, 0), ("ToolLasso", 3, 0), ("QuickSelect", 3, 0), ("ToolCrop", 3, 0), ("ToolEyedropper", 3, 0),
    ("ToolPen", 3, 0), ("ToolHand", 3, 6), ("ToolZoom", 3, 0), ("ToolAdjustmentBrush", 1, 0), ("ToolColorRepBrush", 3, 0),
    ("ToolEraseBack", 3, 0), ("ToolStampPattern", 3, 0), ("ToolStampMagic", 2, 0), ("ToolHistoryArt", 3, 0),
    ("ToolSponge", 3, 0), ("ToolRedEye", 2, 0), ("ToolMarqueeEllipse", 3, 0), ("ToolMarqueeRow", 3, 0),
    ("ToolMarqueeCol", 3, 0), ("ToolArtboard", 3, 0), ("ToolSelectionBrush", 2, 0), ("ToolMagicLasso", 3, 0),
    ("ToolLassoPoly", 3, 0), ("ToolLassoMag", 3, 0), ("ToolWand", 3, 0), ("ToolCropPerspective", 3, 0),
    ("ToolSlice", 3, 6), ("ToolSliceSelect", 3, 6), ("ToolEraseMagic", 3, 0), ("ToolPathSelect", 3, 6),
    ("ToolDirectSelect", 3, 6), ("ToolPenFree", 3, 0), ("ToolPenCurvature", 3, 0), ("ToolAnchorAdd", 3, 0),
    ("ToolAnchorDel", 3, 0), ("ToolConvert", 3, 0), ("ToolTypeHoriz", 3, 0), ("ToolTypeVert", 3, 0),
    ("ToolTypeHorizMask", 3, 0), ("ToolTypeVertMask", 3, 0), ("ToolRect", 3, 0), ("ToolEllipse", 3, 0),
    ("ToolTriangle", 3, 0), ("ToolPolygon", 3, 0), ("ToolLine", 3, 0), ("ToolCustomShape", 3, 0), ("FrameTool", 3, 0),
    ("ToolSampler", 3, 0), ("ToolMeasure", 3, 6), ("ToolNote", 3, 0), ("ToolRotateView", 3, 6), ("ToolPatch", 2, 0),
    ("ToolRecompose", 2, 0), ("Remove", 2, 0), ("ToolCount", 3, 0), ("ToolCATracePen", 1, 0), ("New", 1, 0),
    ("StandardScreen", 3, 0), ("PL_Layers", 1, 0), ("CxUI_QuickMaskMode", 1, 0), ("P_AdjustThreshold_32x32", 1, 0),
    ("P_AdjustLevels_32x32", 1, 0), ("P_AdjustCurves_32x32", 1, 0), ("P_AdjustHueSat_32x32", 1, 6),
    ("VibranceAdj", 1, 6), ("BrushPanel", 1, 0), ("SliceBringToFront", 1, 0), ("BringForward", 1, 0),
    ("SendBackward", 1, 0), ("SliceSendToBack", 1, 0), ("FullScreenMenu", 3, 0),
]

# The theme colours Photoshop writes as CSS variables, which the companion rewrites.
FILLS = ["var(--iconFill, #B9B9B9)", "var(--iconFill,#B9B9B9)", "var(--iconFillPale,#E1E1E1)",
         "var(--iconFillMedium, #B3B3B3)", "#c8c8c8"]

EYEDROPPER = (
    '<svg xmlns="http://www.w3.org/2000/svg" width="44" height="36" viewBox="0 0 44 36">\n'
    '<path fill="var(--iconFill, #B9B9B9)" fill-rule="evenodd" '
    'd="M31 4a5 5 0 0 1 7 7l-4 4 1.5 1.5-2.5 2.5-1.5-1.5L17 32H12v-5l14.5-14.5-1.5-1.5 2.5-2.5 1.5 1.5z'
    'M28.5 15.5 16 28h-1.5v-1.5L27 14z"/>\n</svg>\n')


def digest(name):
    return hashlib.sha256(name.encode()).digest()


def svg_glyph(name, variant):
    """A small glyph: a shape chosen from the name, an accent and a stroke."""
    if name == "ToolEyedropper":
        return EYEDROPPER.encode()
    d = digest(name)
    fill = FILLS[d[0] % len(FILLS)]
    size = 24 if variant == 0 else 18
    s = size / 24.0
    shape = d[1] % 6
    parts = []
    if shape == 0:
        parts.append('<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (12 * s, 12 * s, 7 * s, fill))
    elif shape == 1:
        parts.append('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' % (4 * s, 5 * s, 16 * s, 14 * s, 2 * s, fill))
    elif shape == 2:
        parts.append('<path d="M%g %gL%g %gL%g %gZ" fill="%s"/>' % (12 * s, 3 * s, 21 * s, 20 * s, 3 * s, 20 * s, fill))
    elif shape == 3:
        parts.append('<path d="M%g %gA%g %g 0 1 1 %g %gZ" fill="%s" fill-rule="evenodd"/>' % (4 * s, 12 * s, 8 * s, 8 * s, 20 * s, 12 * s, fill))
    elif shape == 4:
        parts.append('<defsx><linearGradient id="linear-gradient" x1="0" y1="18" x2="44" y2="18">'
                     '<stop offset="0" stop-color="#e1e1e1"/><stop offset="1" stop-color="#6e6e6e"/>'
                     '</linearGradient></defsx>')
        parts.append('<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="url(#linear-gradient)"/>' % (12 * s, 12 * s, 9 * s, 6 * s))
    else:
        parts.append('<polygon points="%g,%g %g,%g %g,%g %g,%g" fill="%s"/>' % (12 * s, 2 * s, 22 * s, 12 * s, 12 * s, 22 * s, 2 * s, 12 * s, fill))
    angle = d[2] * 360.0 / 256
    x2 = 12 + 9 * math.cos(math.radians(angle))
    y2 = 12 + 9 * math.sin(math.radians(angle))
    parts.append('<path d="M%g %g L%g %g" stroke="#f0f0f0" stroke-width="%g" stroke-linecap="round" fill="none"/>'
                 % (12 * s, 12 * s, x2 * s, y2 * s, 2 * s))
    return ('<?xml version="1.0" encoding="UTF-8"?>\r\n<svg width="%d" height="%d" viewBox="0 0 %d %d">%s</svg>'
            % (size, size, size, size, "".join(parts))).encode()


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_glyph(name, size):
    """A disc with a bar, antialiased by 4x4 supersampling, straight RGBA."""
    d = digest(name)
    grey = 150 + d[3] % 90
    radius = size * (0.30 + (d[4] % 10) / 100.0)
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            hits = 0
            for sy in range(4):
                for sx in range(4):
                    px = x + (sx + 0.5) / 4 - size / 2
                    py = y + (sy + 0.5) / 4 - size / 2
                    inside = px * px + py * py <= radius * radius
                    bar = abs(px - py) < size * 0.06 and abs(px) < size * 0.45
                    hits += inside or bar
            row += bytes([grey, grey, grey, hits * 255 // 16])
        rows.append(bytes(row))
    raw = b"".join(rows)
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(raw, 9)) +
            png_chunk(b"IEND", b""))


def text_field(text, width):
    data = text.encode("ascii")
    assert 0 < len(data) < width
    return data + b"\0" * (width - len(data))


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    packs = [bytearray(b"fdra" + b"\0" * 12) for _ in PACKS]
    slots = {}
    for name, pack, variant in WANTED:
        slots.setdefault(name, {})[(pack, variant)] = None
        slots[name].setdefault((0, 0), None)
    for name, wanted in slots.items():
        for (pack, variant) in wanted:
            data = svg_glyph(name, variant) if pack >= 2 else png_glyph(name, 16 if pack == 0 else 32 + 4 * variant)
            offset = len(packs[pack])
            packs[pack] += data
            wanted[(pack, variant)] = (offset, len(data))
    index = bytearray(HEADER)
    for name in PACKS:
        index += text_field(name, 127) + b"\n"
    for name, wanted in slots.items():
        offsets = [0] * 32
        sizes = [0] * 32
        for (pack, variant), (offset, size) in wanted.items():
            offsets[pack * 8 + variant] = offset
            sizes[pack * 8 + variant] = size
        index += text_field(name, 48) + b"\0" * 64
        index += struct.pack("<32I", *offsets) + struct.pack("<32I", *sizes)
    for name, data in zip(PACKS, packs):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    with open(os.path.join(out_dir, "IconResources.idx"), "wb") as f:
        f.write(index)


if __name__ == "__main__":
    main()
