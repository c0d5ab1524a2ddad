#!/usr/bin/env python3
"""Independent reference for the toolbar's layout numbers.

Writes a JSON file of cases, each with its inputs and the expected results, for the function
menu layout (with hit tests and wheel scrolling), the icon grid and the toolbar strip (with its
slot, divider, dial and drop hit tests and drop markers). The C++ test replays every case.
"""
import json
import math
import random
import sys

HEADER, ITEM = 1, 0


def rnd(v):
    """Round half away from zero."""
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


# ---------------------------------------------------------------- function menu

def balance(groups, k):
    """groups: list of (height, linked header or -1). Returns (column of each group, heights)."""
    n = len(groups)

    def cont(i):
        return groups[i][1] >= 0 and i + 1 < n and groups[i + 1][1] == groups[i][1]

    def first(i):
        return groups[i][1] >= 0 and not (i > 0 and groups[i - 1][1] == groups[i][1])

    w = [g[0] + (30 if first(i) else 0) + (0 if cont(i) else 8) for i, g in enumerate(groups)]

    def col(a, b):
        if a >= b:
            return 0
        h = sum(w[a:b])
        if not cont(b - 1):
            h -= 8
        if groups[a][1] >= 0 and not first(a):
            h += 30
        return h

    if n == 0:
        return [], [0] * k
    if k == 1:
        return [0] * n, [col(0, n)]
    if k >= n:
        return list(range(n)), [col(i, i + 1) for i in range(n)] + [0] * (k - n)
    best = None

    def walk(starts):
        nonlocal best
        if len(starts) == k:
            bounds = starts + [n]
            hs = [col(bounds[c], bounds[c + 1]) for c in range(k)]
            key = (max(hs), sum(h * h for h in hs))
            if best is None or key < best[0]:
                best = (key, bounds, hs)
            return
        for s in range(starts[-1] + 1, n - (k - len(starts)) + 1):
            walk(starts + [s])

    walk([0])
    _, bounds, hs = best
    cols = []
    for c in range(k):
        cols += [c] * (bounds[c + 1] - bounds[c])
    return cols, hs


def menu_layout(rows, width_px, height_px, footer, title, scale, search):
    invalid = {"valid": False}
    if not math.isfinite(scale) or scale <= 0 or width_px <= 0 or height_px <= 0:
        return invalid
    W = math.floor(width_px / scale)
    H = math.floor(height_px / scale)
    tr = 32 if title else 0
    sr = 42 if search else 0
    fr = 50 if footer else 0
    avail_h = H - tr - sr - fr - 24
    if avail_h < 34:
        return invalid
    tools, cmds = [], []  # each group: dict(gi, sec, h, link, rows)
    extra_header = -1
    for i, (kind, sec, gi, extra) in enumerate(rows):
        if extra:
            if kind == HEADER:
                extra_header = i
            else:
                tools.append(dict(gi=gi, sec=sec, h=34, link=extra_header, rows=[i]))
            continue
        part = tools if sec == 0 else cmds
        if not part or part[-1]["gi"] != gi or part[-1]["sec"] != sec or part[-1]["link"] >= 0:
            part.append(dict(gi=gi, sec=sec, h=8 + (32 if sec == 2 else 0), link=-1, rows=[]))
        part[-1]["h"] += 22 if kind == HEADER else 34
        part[-1]["rows"].append(i)
    has_t, has_c = bool(tools), bool(cmds)

    def part_height(part, k):
        cols, hs = balance([(g["h"], g["link"]) for g in part], k)
        return cols, (max(hs) + 32 if part else 0)

    chosen = smallest = None
    for g in ([2, 3, 4, 1] if has_t else [1]):
        t = g * 176 - 12 if has_t else 0
        if W < t + 24:
            continue
        tcols, u = part_height(tools, g)
        for f in ([1, 2, 3, 4] if has_c else [1]):
            c = f * 176 - 12 if has_c else 0
            side = has_t and has_c and W >= t + c + 44
            w = g * 250 - 12 if has_t else 0
            d = f * 228 - 12 if has_c else 0
            E = min((w + d + 20 if side else max(w, d)) + 24, W)
            if search:
                E = W
            if not side and E < c + 24:
                continue
            ccols, v = part_height(cmds, f)
            h = max(u, v) if side else u + v + (12 if has_t and has_c else 0)
            if search:
                h = max(h, 34)
            limit = min(avail_h, 720) if g == 2 else avail_h
            cand = dict(g=g, f=f, E=E, h=h, side=side, u=u, tcols=tcols, ccols=ccols, t=t, d=d)
            if h <= limit:
                chosen = cand
                break
            if smallest is None or h < smallest["h"]:
                smallest = cand
        if chosen:
            break
    chosen = chosen or smallest
    if chosen is None:
        return invalid
    ch = chosen
    E, h, u = ch["E"], ch["h"], ch["u"]
    if ch["side"]:
        cw = min(E - ch["t"] - 44, ch["d"])
        tw = E - 24 - 20 - cw
    else:
        cw = tw = E - 24
    cells, boxes, titles = [], [], []
    top = tr + sr + 12
    out = {"toolsArea": [0, 0, 0, 0], "title": [0, 0, 0, 0], "searchField": [0, 0, 0, 0], "footer": [0, 0, 0, 0]}
    if title:
        out["title"] = [12, 12, E - 12, 34]
    if search:
        out["searchField"] = [12, tr + 12, E - 12, tr + 44]

    def place(part, cols, k, left, ctop, pw):
        cwid = (pw - 12 * (k - 1)) // k
        i = 0
        n = len(part)
        for column in range(k):
            x = left + column * (cwid + 12)
            y = ctop
            while i < n and cols[i] == column:
                grp = part[i]
                if grp["link"] >= 0:
                    rt = y + 4
                    cells.append([grp["link"], x + 4, rt, x + cwid - 4, rt + 22])
                    rt += 22
                    count = 1
                    j = i
                    while j < n and cols[j] == column and part[j]["link"] == grp["link"]:
                        for r in part[j]["rows"]:
                            cells.append([r, x + 4, rt, x + cwid - 4, rt + 34])
                            rt += 34
                            count += 1
                        j += 1
                    gh = 34 * count - 4
                    boxes.append([grp["gi"], column, x, y, x + cwid, y + gh, grp["sec"]])
                    y += gh + 8
                    i = j
                    continue
                rt = y + 4
                if grp["sec"] == 2:
                    titles.append([2, x, y + 4, x + cwid, y + 26])
                    rt += 32
                btop = rt - 4
                for r in grp["rows"]:
                    rh = 22 if rows[r][0] == HEADER else 34
                    cells.append([r, x + 4, rt, x + cwid - 4, rt + rh])
                    rt += rh
                boxes.append([grp["gi"], column, x, btop, x + cwid, y + grp["h"], grp["sec"]])
                y += grp["h"] + 8
                i += 1

    if has_t:
        titles.append([0, 12, top, 12 + tw, top + 22])
        out["toolsArea"] = [12, top + 32, 12 + tw, top + u]
        place(tools, ch["tcols"], ch["g"], 12, top + 32, tw)
    if has_c:
        x = tw + 32 if ch["side"] else 12
        ctop = top + u + 12 if (has_t and not ch["side"]) else top
        titles.append([1, x, ctop, x + cw, ctop + 22])
        place(cmds, ch["ccols"], ch["f"], x, ctop + 32, cw)
    vis = min(avail_h, h)
    out["viewport"] = [12, top, E - 12, top + vis]
    height = tr + sr + fr + vis + 24
    if footer:
        out["footer"] = [12, height - 54, E - 12, height - 12]

    def sr_(r):
        return [rnd(v * scale) for v in r]

    res = {
        "valid": True,
        "width": rnd(E * scale),
        "height": rnd(height * scale),
        "toolColumns": ch["g"],
        "commandColumns": ch["f"],
        "contentHeight": rnd((h + top) * scale) - rnd(top * scale),
        "cells": [[c[0]] + sr_(c[1:]) for c in cells],
        "groupBoxes": [b[:2] + sr_(b[2:6]) + [b[6]] for b in boxes],
        "sectionTitles": [[t[0]] + sr_(t[1:]) for t in titles],
    }
    for key in ("toolsArea", "title", "searchField", "footer", "viewport"):
        res[key] = sr_(out[key])
    if res["width"] > width_px or res["height"] > height_px:
        return invalid
    return res


def contains(r, x, y):
    return r[0] <= x < r[2] and r[1] <= y < r[3]


def menu_hit(layout, rows, x, y, offset):
    if not layout["valid"]:
        return -1
    if contains(layout["footer"], x, y):
        return -5
    vp = layout["viewport"]
    if vp[3] - vp[1] > 0:
        if not contains(vp, x, y):
            return -1
        y += offset
    for c in layout["cells"]:
        if contains(c[1:], x, y) and not (c[0] < len(rows) and rows[c[0]][0] == HEADER):
            return c[0]
    return -1


def menu_scroll(layout, offset, remainder, delta):
    vp = layout["viewport"]
    maximum = layout["contentHeight"] - (vp[3] - vp[1])
    if not layout["valid"] or delta == 0 or maximum <= 0:
        return offset, remainder, False
    r = remainder - delta * 34 * 3 * layout["scale"] / 120
    step = math.trunc(r)
    new = min(max(offset + step, 0), maximum)
    rem = r - step
    if (new == 0 and rem < 0) or (new == maximum and rem > 0):
        rem = 0.0
    return new, rem, new != offset


def icon_grid(count, width_px, height_px, s):
    if count <= 0 or not math.isfinite(s) or s <= 0:
        return {"valid": False}
    cell, pitch, margin, rowh = rnd(36 * s), rnd(38 * s), rnd(13 * s), rnd(50 * s)
    inset = (rowh - cell) // 2

    def gw(n):
        return 2 * margin if n <= 0 else 2 * margin + cell + (n - 1) * pitch

    if width_px < gw(1):
        return {"valid": False}
    cols = min((width_px - gw(1)) // pitch + 1, count)
    height = (-(-count // cols) - 1) * pitch + rowh
    if height > height_px:
        return {"valid": False}
    cells = []
    for i in range(count):
        left = margin + pitch * (i % cols)
        top = inset + pitch * (i // cols)
        cells.append([i, left, top, left + cell, top + cell])
    return {"valid": True, "width": gw(cols), "height": height, "cells": cells}


# ---------------------------------------------------------------- toolbar strip

class M:
    def __init__(self, s, margin_dip):
        self.s = s
        self.cell, self.pitch, self.margin, self.row = rnd(36 * s), rnd(38 * s), rnd(13 * s), rnd(50 * s)
        self.inset = (self.row - self.cell) // 2
        self.gap, self.edge, self.painting = rnd(8 * s), rnd(margin_dip * s), rnd(48 * s)
        self.swatch = math.ceil(42 * s)
        self.dial = rnd(44 * s)
        self.dpitch = self.dial + self.gap
        self.timer, self.uw, self.uh, self.dock, self.ugap = rnd(56 * s), rnd(48 * s), rnd(24 * s), rnd(24 * s), rnd(12 * s)


def tdiv(a, b):
    """Integer division toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def flag(d, i):
    return 0 <= i < len(d) and d[i]


def flags(d, a, b):
    return sum(1 for i in range(max(a, 0), b + 1) if flag(d, i))


def box(l, t, w, h):
    return [l, t, l + w, t + h]


def empty(r):
    return r[2] <= r[0] or r[3] <= r[1]


def union(rs):
    out = None
    for r in rs:
        if empty(r):
            continue
        out = list(r) if out is None else [min(out[0], r[0]), min(out[1], r[1]), max(out[2], r[2]), max(out[3], r[3])]
    return out or [0, 0, 0, 0]


def slots_len(m, d, f, k, more, trailing):
    if k < 0:
        return 0
    cells = k + (1 if more else 0)
    n = (cells - 1) * m.pitch + m.cell + 2 * m.margin if cells > 0 else 2 * m.margin
    n += m.gap * flags(d, f, f + k - 2)
    if trailing and k > 0 and flag(d, f + k - 1):
        n += m.gap
    return n


def specials_len(m, count, timer, update, horiz):
    n = 0
    if count > 0:
        n += m.gap + (count - 1) * m.pitch + 2 * m.margin + m.cell
    if timer:
        n += m.timer + m.gap
    if update:
        n += (m.uw if horiz else m.uh) + m.ugap
    return n


def slot_rect(i, p, side, d):
    m = M(p["scale"], 0)
    skip = 1 if (i == p["slotCount"] and i < p["total"] and i > 0 and flag(d, i - 1)) else 0
    b = p["body"]
    if side in (0, 3):
        return box(b[0] + m.margin + i * m.pitch + m.gap * (flags(d, 0, i - 1) - skip), b[1] + m.inset, m.cell, m.cell)
    sc = p["sc"]
    second = p["wraps"] and i >= sc
    c0 = sc if second else 0
    left = b[0] + m.inset
    if second:
        left += m.pitch + (m.gap if flag(d, sc - 1) and (sc < p["slotCount"] or p["slotCount"] == p["total"]) else 0)
    top = b[1] + m.margin + (i - c0) * m.pitch + m.gap * (flags(d, c0, i - 1) - (skip if i > c0 else 0))
    return box(left, top, m.cell, m.cell)


def divider_rect(i, p, side, d):
    if i < 0 or i >= p["slotCount"] or not flag(d, i):
        return [0, 0, 0, 0]
    if i == p["slotCount"] - 1 and p["slotCount"] < p["total"]:
        return [0, 0, 0, 0]
    m = M(p["scale"], 0)
    s = p["scale"]
    t = rnd(s)
    L = 22 * s
    o = (m.pitch - m.cell + m.gap - t) / 2
    c = slot_rect(i, p, side, d)
    b = p["body"]
    if side in (0, 3):
        top = (b[1] + b[3] - L) / 2
        return [c[2] + o, top, c[2] + o + t, top + L]
    if p["wraps"] and i == p["sc"] - 1:
        return [c[2] + o, b[1] + m.margin, c[2] + o + t, b[3] - m.margin]
    left = (c[0] + c[2] - L) / 2
    return [left, c[3] + o, left + L, c[3] + o + t]


def base(s):
    z = [0, 0, 0, 0]
    return dict(scale=s, body=z, paint=z, swatches=z, dials=z, group=z, items=[], timer=z, update=z, more=z,
                window=z, slotCount=0, total=0, wraps=False, sc=0, valid=False, dialCount=0)


def finish(p, side, d):
    p["more"] = slot_rect(p["slotCount"], p, side, d)
    p["window"] = union([p["dials"], p["swatches"], p["paint"], p["body"], p["group"], p["timer"], p["update"]])


def horizontal(m, vp, side, d, n, dials, specials, timer, update, k):
    p = base(m.s)
    dl = dials * m.dial + (dials - 1) * m.gap if dials else 0
    dp = dl + m.gap if dials else 0
    bl = slots_len(m, d, 0, k, True, k == n)
    T = dp + m.swatch + m.gap + m.painting + m.gap + bl + specials_len(m, specials, timer, update, True)
    x0 = vp[0] + tdiv(vp[2] - vp[0] - T, 2)
    top = vp[1] + m.dock if side == 3 else vp[3] - m.row - m.dock
    p["body"] = box(x0 + dp + m.swatch + m.gap + m.painting + m.gap, top, bl, m.row)
    b = p["body"]
    p["paint"] = box(b[0] - m.gap - m.painting, b[1] + tdiv(m.row - m.painting, 2), m.painting, m.painting)
    pa = p["paint"]
    p["swatches"] = box(pa[0] - m.gap - m.swatch, pa[1] + tdiv(m.painting - m.swatch, 2), m.swatch, m.swatch)
    if dials:
        p["dials"] = box(p["swatches"][0] - m.gap - dl, pa[1] + tdiv(m.painting - m.dial, 2), dl, m.dial)
    nxt = b[2]
    if specials:
        p["group"] = box(b[2] + m.gap, b[1], 2 * m.margin + (specials - 1) * m.pitch + m.cell, m.row)
        p["items"] = [box(p["group"][0] + m.margin + i * m.pitch, b[1] + m.inset, m.cell, m.cell) for i in range(specials)]
        nxt = p["group"][2]
    if timer:
        p["timer"] = box(nxt + m.gap, b[1] + tdiv(m.row - m.timer, 2), m.timer, m.timer)
        nxt = p["timer"][2]
    if update:
        p["update"] = box(nxt + m.ugap, b[1] + tdiv(m.row - m.uh, 2), m.uw, m.uh)
    p["slotCount"], p["total"] = k, n
    finish(p, side, d)
    w = p["window"]
    ok = vp[2] - vp[0] >= T + 2 * m.edge and w[0] >= vp[0] + m.edge and w[2] <= vp[2] - m.edge
    if side == 0:
        ok = ok and w[1] >= vp[1] + m.edge and w[3] <= vp[3]
    else:
        ok = ok and w[3] <= vp[3] - m.edge and w[1] >= vp[1]
    p["valid"] = ok
    return p


def vertical(m, vp, side, d, n, dials, specials, timer, update, k, two):
    p = base(m.s)
    allk = k == n
    if not two:
        bl = slots_len(m, d, 0, k, True, allk)
        thick = m.row
    else:
        c = (k + 2) // 2
        bl = max(slots_len(m, d, 0, c, False, False), slots_len(m, d, c, k - c, True, allk))
        thick = m.row + m.pitch + (m.gap if flag(d, c - 1) and (c < k or allk) else 0)
        p["wraps"], p["sc"] = True, c
    cross = m.timer if timer and m.timer > thick else thick
    left = vp[0] + m.edge + tdiv(cross - thick, 2) if side == 1 else vp[2] - m.edge - cross + tdiv(cross - thick, 2)
    dl = dials * m.dial + (dials - 1) * m.gap if dials else 0
    rh = max(m.dial, m.swatch) if dials else m.swatch
    T = rh + m.gap + m.painting + m.gap + bl + specials_len(m, specials, timer, update, False)
    top = vp[1] + tdiv(vp[3] - vp[1] - T, 2) + rh + m.gap + m.painting + m.gap
    p["body"] = box(left, top, thick, bl)
    b = p["body"]
    p["paint"] = box(left + tdiv(thick - m.painting, 2), top - m.gap - m.painting, m.painting, m.painting)
    rt = p["paint"][1] - m.gap - rh
    if dials:
        rl = dl + m.gap + m.swatch
        st = vp[0] + m.edge if side == 1 else vp[2] - m.edge - rl
        p["dials"] = box(st, rt + tdiv(rh - m.dial, 2), dl, m.dial)
        p["swatches"] = box(st + dl + m.gap, rt + tdiv(rh - m.swatch, 2), m.swatch, m.swatch)
    else:
        p["swatches"] = box(p["paint"][0] + tdiv(m.painting - m.swatch, 2), rt + tdiv(rh - m.swatch, 2), m.swatch, m.swatch)
    nxt = b[3]
    if specials:
        p["group"] = box(left + tdiv(thick - m.row, 2), b[3] + m.gap, m.row, 2 * m.margin + (specials - 1) * m.pitch + m.cell)
        p["items"] = [box(p["group"][0] + m.inset, p["group"][1] + m.margin + i * m.pitch, m.cell, m.cell) for i in range(specials)]
        nxt = p["group"][3]
    if timer:
        p["timer"] = box(left + tdiv(thick - m.timer, 2), nxt + m.gap, m.timer, m.timer)
        nxt = p["timer"][3]
    if update:
        p["update"] = box(left + tdiv(thick - m.uw, 2), nxt + m.ugap, m.uw, m.uh)
    p["slotCount"], p["total"] = k, n
    finish(p, side, d)
    w = p["window"]
    p["valid"] = (vp[3] - vp[1] >= T + 2 * m.edge and w[0] >= vp[0] + m.edge and w[2] <= vp[2] - m.edge
                  and w[1] >= vp[1] + m.edge and w[3] <= vp[3] - m.edge)
    return p


def strip(m, vp, side, d, n, dials, specials, timer, update):
    if side in (0, 3):
        for k in range(n, -1, -1):
            p = horizontal(m, vp, side, d, n, dials, specials, timer, update, k)
            if p["valid"]:
                return p
        return horizontal(m, vp, side, d, n, dials, specials, timer, update, 0)
    for k in range(n, -1, -1):
        p = vertical(m, vp, side, d, n, dials, specials, timer, update, k, False)
        if p["valid"]:
            return p
        if k > 0:
            p = vertical(m, vp, side, d, n, dials, specials, timer, update, k, True)
            if p["valid"]:
                return p
    return vertical(m, vp, side, d, n, dials, specials, timer, update, 0, False)


def toolbar_layout(vp, side, d, n, dials, margin, specials, timer, s, update):
    if (not math.isfinite(s) or s <= 0 or vp[2] <= vp[0] or vp[3] <= vp[1] or margin < 0 or n < 0
            or len(d) < n or dials > 4 or specials > 5):
        return None
    m = M(s, margin)
    p = strip(m, vp, side, d, n, 0, specials, timer, update)
    if dials and p["valid"]:
        q = strip(m, vp, side, d, n, dials, specials, timer, update)
        if q["valid"] and q["slotCount"] >= p["slotCount"]:
            p = q
            p["dialCount"] = dials
    if not p["valid"]:
        return p
    p["slots"] = [slot_rect(i, p, side, d) for i in range(p["slotCount"])]
    p["lines"] = [divider_rect(i, p, side, d) for i in range(p["slotCount"])]
    circles = [[0, 0, 0]] * 8
    pa, t, sw = p["paint"], p["timer"], p["swatches"]
    circles[4] = [(pa[0] + pa[2]) / 2, (pa[1] + pa[3]) / 2, (pa[2] - pa[0]) / 2]
    if timer:
        circles[7] = [(t[0] + t[2]) / 2, (t[1] + t[3]) / 2, (t[2] - t[0]) / 2]
    circles[5] = [sw[0] + 18 * s, sw[1] + 18 * s, 18 * s]
    circles[6] = [sw[0] + 30 * s, sw[1] + 30 * s, 12 * s]
    for i in range(p["dialCount"]):
        circles[i] = [p["dials"][0] + m.dial / 2 + i * m.dpitch, p["dials"][1] + m.dial / 2, m.dial / 2]
    p["circles"] = circles
    return p


def fcontains(r, x, y):
    return r[0] <= x < r[2] and r[1] <= y < r[3]


def is_vline(r):
    return (r[3] - r[1]) > (r[2] - r[0])


def in_gap(p, i, x, y):
    line = p["lines"][i]
    if empty(line):
        return False
    cell = p["slots"][i]
    nxt = p["slots"][i + 1] if i + 1 < p["slotCount"] else p["more"]
    if is_vline(line):
        return cell[2] <= x < nxt[0] and line[1] <= y < line[3]
    return cell[3] <= y < nxt[1] and line[0] <= x < line[2]


def probes(p, side, d, x, y):
    body = p["body"]
    inside = fcontains(body, x, y)
    dial = -1
    for i in range(p["dialCount"]):
        c = p["circles"][i]
        if c[2] > 0 and (x - c[0]) ** 2 + (y - c[1]) ** 2 <= c[2] ** 2:
            dial = i
            break
    slot = divider = drop = -1
    if inside:
        for i, r in enumerate(p["slots"]):
            if fcontains(r, x, y):
                slot = i
                break
        for i in range(p["slotCount"]):
            if in_gap(p, i, x, y):
                divider = i
                break
        n = p["slotCount"]
        if n == 0:
            drop = 0 if fcontains(p["more"], x, y) else -1
        elif divider >= 0:
            line = p["lines"][divider]
            beyond = x > (line[0] + line[2]) / 2 if is_vline(line) else y > (line[1] + line[3]) / 2
            drop = flags(d, 0, divider - 1) + divider + 1 + (1 if beyond else 0)
        elif fcontains(p["more"], x, y):
            left_out = n < p["total"] and flag(d, n - 1)
            drop = n + flags(d, 0, n - 1) - (1 if left_out else 0)
        else:
            best = None
            for c, r in enumerate(p["slots"]):
                dx = r[0] - x if x < r[0] else (x - r[2] if x > r[2] else 0)
                dy = r[1] - y if y < r[1] else (y - r[3] if y > r[3] else 0)
                dd = dx * dx + dy * dy
                if best is None or dd < best[0]:
                    best = (dd, c)
            c = best[1]
            r = p["slots"][c]
            past = x >= (r[0] + r[2]) / 2 if side in (0, 3) else y >= (r[1] + r[3]) / 2
            drop = c + flags(d, 0, c - 1) + (1 if past else 0)
    return [dial, slot, divider, drop]


def marker(p, pos, side):
    els = []
    for i in range(p["slotCount"]):
        els.append((p["slots"][i], False, i))
        if not empty(p["lines"][i]):
            els.append((p["lines"][i], True, -1))
    els.append((p["more"], False, p["slotCount"]))
    if pos < 0 or pos >= len(els):
        return [0, 0, 0, 0]
    s = p["scale"]
    after = els[pos]
    before = els[pos - 1] if pos >= 1 else None
    br = p["body"]
    brk = p["wraps"] and before is not None and before[2] == p["sc"] - 1 and after[2] == p["sc"]
    vnext = (after[1] and is_vline(after[0])) or (before is not None and before[1] and is_vline(before[0]))
    if side in (0, 3) or brk or vnext:
        cx = (before[0][2] + after[0][0]) / 2 if before else after[0][0] - 4 * s
        if brk or vnext:
            return [cx - s, br[1] + 13 * s, cx + s, br[3] - 13 * s]
        cy = (br[1] + br[3]) / 2
        return [cx - s, cy - 11 * s, cx + s, cy + 11 * s]
    cy = (before[0][3] + after[0][1]) / 2 if before else after[0][1] - 4 * s
    a = before[0] if (after[1] and before) else after[0]
    cx = (a[0] + a[2]) / 2
    return [cx - 11 * s, cy - s, cx + 11 * s, cy + s]


# ---------------------------------------------------------------- cases

def menu_rows(rng, tool_groups, extra, bound, categories, workflow):
    """Rows as the builder makes them: [rowKind, section, groupIndex, extraTool]."""
    rows = []
    gi = -1
    for size in tool_groups:
        gi += 1
        if size >= 2:
            rows.append([HEADER, 0, gi, False])
        rows += [[ITEM, 0, gi, False]] * size
    if extra is not None:
        gi += 1
        if extra:
            rows.append([HEADER, 0, gi, True])
            rows += [[ITEM, 0, gi, True]] * extra
        gi += 1
        if bound:
            rows.append([HEADER, 0, gi, False])
            rows += [[ITEM, 0, gi, False]] * bound
    gi = -1
    for size in categories:
        gi += 1
        if size:
            rows.append([HEADER, 1, gi, False])
            rows += [[ITEM, 1, gi, False]] * size
    gi += 1
    rows += [[ITEM, 2, gi, False]] * workflow
    return [list(r) for r in rows]


def menu_cases():
    rng = random.Random(20)
    catalogue = [7, 6, 5, 1, 4, 1, 4, 2]
    shapes = [
        ("commands only", [], None, 0, catalogue, 2),
        ("assignment menu", [1, 3, 2, 1, 4, 2, 2, 1, 3, 1, 2, 1, 1, 2], 6, 2, catalogue, 2),
        ("more menu", [1, 2, 1, 3], None, 0, [2, 0, 1, 0, 0, 0, 1, 1], 0),
        ("tall tools", [6] * 14, None, 0, [], 0),
        ("long extra run", [2, 2], 14, 0, [3], 1),
        ("tools only", [1, 1, 2], None, 0, [], 0),
        ("empty", [], None, 0, [], 0),
    ]
    sizes = [(1920, 1080), (900, 700), (420, 800), (1200, 500), (360, 200), (700, 130), (2400, 1500), (500, 3000)]
    scales = [1.0, 1.25, 1.5, 2.0, 0.75]
    modes = [(False, True, True), (True, False, False), (False, False, False)]  # footer, title, search
    cases = []
    for name, groups, extra, bound, cats, wf in shapes:
        rows = menu_rows(rng, groups, extra, bound, cats, wf)
        for (w, h) in sizes:
            for s in rng.sample(scales, 2):
                footer, title, search = modes[rng.randrange(len(modes))]
                out = menu_layout(rows, w, h, footer, title, s, search)
                case = dict(name=name, rows=rows, width=w, height=h, footer=footer, title=title, scale=s,
                            search=search, expected=out)
                if out["valid"]:
                    out["scale"] = s
                    # Hit tests at the centre of every cell and at random points, unscrolled.
                    pts = [[(c[1] + c[3]) // 2, (c[2] + c[4]) // 2] for c in out["cells"]]
                    pts += [[rng.randrange(-5, out["width"] + 5), rng.randrange(-5, out["height"] + 5)] for _ in range(40)]
                    case["hits"] = [[x, y, menu_hit(out, rows, x, y, 0)] for x, y in pts]
                    offset, rem = 0, 0.0
                    steps = []
                    for delta in [-120, -40, -40, -360, 120, 40, -1200, 7, -7, 240, 1200, -13]:
                        offset, rem, changed = menu_scroll(out, offset, rem, delta)
                        steps.append([delta, offset, rem, changed])
                    case["scroll"] = steps
                    case["hitsScrolled"] = [[x, y, menu_hit(out, rows, x, y, offset)] for x, y in pts]
                    del out["scale"]
                cases.append(case)
    return cases


def grid_cases():
    rng = random.Random(7)
    cases = []
    for count in [0, 1, 3, 7, 12, 25]:
        for (w, h) in [(400, 300), (60, 60), (200, 100), (1000, 1000)]:
            for s in [1.0, 1.25, 1.75]:
                cases.append(dict(count=count, width=w, height=h, scale=s, expected=icon_grid(count, w, h, s)))
    return cases


def strip_cases():
    rng = random.Random(8)
    cases = []
    viewports = [[0, 0, 1600, 900], [100, 50, 900, 650], [0, 0, 480, 380], [-1920, 0, 0, 1080], [0, 0, 420, 1200],
                 [200, 100, 620, 540], [0, 0, 300, 300]]
    for vp in viewports:
        for side in range(4):
            for _ in range(4):
                n = rng.choice([0, 1, 3, 5, 8, 12, 16])
                d = [rng.random() < 0.3 for _ in range(n)]
                dials = rng.choice([0, 0, 2, 4])
                specials = rng.choice([0, 3, 5])
                timer = rng.random() < 0.6
                update = rng.random() < 0.3
                s = rng.choice([1.0, 1.25, 1.5, 2.0])
                p = toolbar_layout(vp, side, d, n, dials, 32, specials, timer, s, update)
                case = dict(viewport=vp, side=side, dividers=d, slotCount=n, dials=dials, specials=specials,
                            timer=timer, update=update, scale=s)
                if p is None or not p["valid"]:
                    case["expected"] = {"valid": False}
                    cases.append(case)
                    continue
                exp = {k: p[k] for k in ("body", "window", "paint", "swatches", "dials", "group", "items", "timer",
                                         "update", "more", "slotCount", "wraps", "sc", "dialCount", "slots", "lines",
                                         "circles")}
                exp["valid"] = True
                w = p["window"]
                pts = [[(r[0] + r[2]) // 2, (r[1] + r[3]) // 2] for r in p["slots"]]
                pts += [[int((l[0] + l[2]) / 2 + dx), int((l[1] + l[3]) / 2 + dy)] for l in p["lines"] if not empty(l)
                        for dx, dy in ((0, 0), (1, 1), (-1, -1), (2, 0), (0, 2))]
                pts += [[rng.randrange(w[0] - 3, w[2] + 3), rng.randrange(w[1] - 3, w[3] + 3)] for _ in range(60)]
                exp["probes"] = [[x, y] + probes(p, side, d, x, y) for x, y in pts]
                nel = p["slotCount"] + sum(1 for l in p["lines"] if not empty(l)) + 1
                exp["markers"] = [[pos] + marker(p, pos, side) for pos in range(-1, nel + 1)]
                case["expected"] = exp
                cases.append(case)
    return cases


def main():
    out = {"menus": menu_cases(), "grids": grid_cases(), "strips": strip_cases()}
    with open(sys.argv[1], "w") as f:
        json.dump(out, f)


if __name__ == "__main__":
    main()
