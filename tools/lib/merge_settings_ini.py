#!/usr/bin/env python3
"""Merges INI fragments (tools/run_scenes/*.ini) into the companion's settings file before a run:
each key of a fragment replaces or joins the key of the same section. The file is written back as
UTF-16LE with a byte-order mark, the settings store's own encoding; a missing file starts from the
smallest settings file the companion reads."""
import sys

MINIMAL = ("[Settings]\nschemaVersion=27\n[HudAppearance]\nscalePercent=100\n[CommandPalette]\ngrouped=1\n"
           "[DocumentToolbar]\nspecialControlOrder=[]\nshowTimer=1\nslotCount=0\nknownCustomCount=0\n")


def read_text(path):
    try:
        data = open(path, "rb").read()
    except FileNotFoundError:
        return MINIMAL
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le")
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    return data.decode("utf-8")


def parse(text):
    sections, order, current = {}, [], ""
    sections[current] = []
    order.append(current)
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            current = stripped[1:-1]
            if current not in sections:
                sections[current] = []
                order.append(current)
            continue
        if stripped:
            sections[current].append(stripped)
    return sections, order


def merge(text, fragment):
    sections, order = parse(text)
    extra, extra_order = parse(fragment)
    for name in extra_order:
        lines = sections.setdefault(name, [])
        if name not in order:
            order.append(name)
        for entry in extra[name]:
            key = entry.split("=", 1)[0].strip().lower()
            lines[:] = [l for l in lines if l.split("=", 1)[0].strip().lower() != key] + [entry]
    out = []
    for name in order:
        if name:
            out.append("[%s]" % name)
        out.extend(sections[name])
    return "\r\n".join(out) + "\r\n"


def main():
    path = sys.argv[1]
    text = read_text(path)
    for fragment in sys.argv[2:]:
        text = merge(text, open(fragment, encoding="utf-8").read())
    with open(path, "wb") as out:
        out.write(b"\xff\xfe" + text.encode("utf-16-le"))


if __name__ == "__main__":
    main()
