#!/usr/bin/env python3
"""Fails when two sources of one target define the same file-local name.

A unity batch compiles several sources as one translation unit, so their anonymous namespaces and
static names meet: the same name twice is at best a redefinition error, at worst an overload that
quietly takes another file's calls. Usage: file_local_names.py LIST STAMP, where LIST holds one
"target<TAB>source" line a source.
"""

import re
import sys
from collections import defaultdict

TOKEN = re.compile(r"[A-Za-z_]\w*|::|\S")
TYPE_KEYWORDS = {"class", "struct", "union", "enum"}
NOT_NAMES = {
    "const", "constexpr", "static", "inline", "volatile", "unsigned", "signed", "auto", "void",
    "bool", "char", "int", "long", "short", "float", "double", "noexcept", "override", "final",
    "operator", "return", "typename", "template", "thread_local", "mutable", "explicit",
}


def strip_source(text):
    """The text without comments, literals and preprocessor lines; newlines kept."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + raw.group(1) + '"', i + raw.end())
            i = n if end < 0 else end + len(raw.group(1)) + 2
            out.append('""')
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""')
            continue
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        out.append(c)
        i += 1
    return "".join(out)


def skip_angle(tokens, i):
    """Index after the template argument list that opens at tokens[i] ('<')."""
    depth = 0
    while i < len(tokens):
        if tokens[i] == "<":
            depth += 1
        elif tokens[i] == ">":
            depth -= 1
            if depth == 0:
                return i + 1
        elif tokens[i] in ";{":
            return i
        i += 1
    return i


def without_attributes(tokens):
    """The tokens without [[...]] attributes and alignas(...)."""
    out, i = [], 0
    while i < len(tokens):
        if tokens[i] == "[" and i + 1 < len(tokens) and tokens[i + 1] == "[":
            depth = 0
            while i < len(tokens):
                depth += {"[": 1, "]": -1}.get(tokens[i], 0)
                i += 1
                if depth == 0:
                    break
            continue
        out.append(tokens[i])
        i += 1
    return out


def declared_name(statement):
    """(name, index) of what a namespace-scope declaration introduces, or None (a member definition, a using-directive)."""
    toks = without_attributes(statement)
    offset = 0
    while toks and toks[0] == "template":
        skip = skip_angle(toks, 1)
        toks = toks[skip:]
        offset += skip
    if not toks or toks[0] in ("using", "friend", "extern", "static_assert", "namespace", "typedef"):
        if toks and toks[0] == "using" and len(toks) > 2 and toks[2] == "=":
            return toks[1], offset + 1
        if toks and toks[0] == "typedef":
            names = [k for k, t in enumerate(toks) if re.match(r"[A-Za-z_]\w*$", t)]
            return (toks[names[-1]], offset + names[-1]) if names else None
        return None
    for k, t in enumerate(toks):
        if t in TYPE_KEYWORDS:
            j = k + 1
            while j < len(toks) and toks[j] in ("class", "struct", "alignas", "[", "]"):
                j += 1
            if j < len(toks) and re.match(r"[A-Za-z_]\w*$", toks[j]) and "(" not in toks[:k]:
                rest = toks[j + 1:j + 2]
                if not rest or rest[0] in ("{", ":", ";", "final"):
                    return toks[j], offset + j
            break
    depth = 0
    for k, t in enumerate(toks):
        if t == "<":
            depth += 1
        elif t == ">":
            depth = max(0, depth - 1)
        elif depth == 0 and t in ("(", "=", "{", "[", ";"):
            if k == 0:
                return None
            name = toks[k - 1]
            if name == ">" or name == "]":
                return None
            if k >= 2 and toks[k - 2] in ("::", "operator", "~"):
                return None
            if not re.match(r"[A-Za-z_]\w*$", name) or name in NOT_NAMES:
                return None
            return name, offset + k - 1
    return None


def file_local_names(text):
    """Names with internal linkage that a source defines at namespace scope."""
    tokens = TOKEN.findall(strip_source(text))
    names = {}
    # Each scope: ("namespace", anonymous), ("body", None) for a function body that ends its
    # declaration, ("aggregate", None) for a class body or initializer that ';' ends.
    scopes = []
    statement = []
    parens = 0  # open parentheses of the statement: a brace inside them belongs to an expression
    for t in tokens:
        at_namespace_scope = all(kind == "namespace" for kind, _ in scopes)
        if at_namespace_scope and t in "()":
            parens = max(0, parens + (1 if t == "(" else -1))
        if t == "{":
            head = statement if at_namespace_scope else []
            if at_namespace_scope and parens > 0:
                scopes.append(("expression", None))
            elif head and head[0] == "namespace":
                scopes.append(("namespace", len(head) == 1 or head[1:] == ["inline"]))
                statement = []
            elif head[:2] == ["extern", '""']:
                scopes.append(("namespace", False))
                statement = []
            else:
                if head and head[0] != "}":
                    record(names, head + ["{"], scopes)
                is_body = "(" in head and "=" not in head and not (TYPE_KEYWORDS & set(head))
                scopes.append(("body" if is_body else "aggregate", None))
                if at_namespace_scope:
                    statement = ["}"]
            continue
        if t == "}":
            if scopes:
                kind, _ = scopes.pop()
                if kind != "expression" and all(k == "namespace" for k, _ in scopes):
                    statement = [] if kind in ("namespace", "body") else ["}"]
            continue
        if not at_namespace_scope:
            continue
        if t == ";" and parens == 0:
            if statement and statement[0] != "}":
                record(names, statement + [";"], scopes)
            statement = []
            continue
        statement.append(t)
    return names


def record(names, statement, scopes):
    anonymous = any(kind == "namespace" and anon for kind, anon in scopes)
    statement = without_attributes(statement)
    found = declared_name(statement)
    if not found:
        return
    name, index = found
    specifiers = statement[:index]
    # constexpr at namespace scope is internal for variables and inline for functions: in one
    # unity batch both meet the other file's definition.
    if name.isupper() and len(name) > 1:
        return  # a macro such as TEST(Suite, Case) { ... }
    if anonymous or "static" in specifiers or ("constexpr" in specifiers and "inline" not in specifiers):
        # The same alias of the same type may stand in several files; anything else clashes.
        alias = " ".join(statement) if statement[0] in ("using", "typedef") else None
        names.setdefault(name, alias)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: file_local_names.py LIST STAMP")
    sources = defaultdict(set)
    with open(sys.argv[1], encoding="utf-8") as listing:
        for line in listing:
            target, _, source = line.rstrip("\n").partition("\t")
            if source.endswith((".cpp", ".cc", ".cxx")):
                sources[target].add(source)
    clashes = []
    cache = {}
    for target in sorted(sources):
        owners = defaultdict(list)
        for source in sorted(sources[target]):
            if source not in cache:
                with open(source, encoding="utf-8", errors="replace") as f:
                    cache[source] = file_local_names(f.read())
            for name, alias in cache[source].items():
                owners[name].append((source, alias))
        for name, entries in sorted(owners.items()):
            files = [source for source, _ in entries]
            aliases = {alias for _, alias in entries}
            if len(files) > 1 and not (len(aliases) == 1 and None not in aliases):
                clashes.append(f"{target}: '{name}' is file-local in " + ", ".join(files))
    if clashes:
        print("Sources of one target define the same file-local name; a unity batch would join them."
              " Give each a name of its own or share one helper:", file=sys.stderr)
        print("\n".join(clashes), file=sys.stderr)
        sys.exit(1)
    with open(sys.argv[2], "w", encoding="utf-8") as stamp:
        stamp.write("ok\n")


if __name__ == "__main__":
    main()
