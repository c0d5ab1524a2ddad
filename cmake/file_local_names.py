#!/usr/bin/env python3
"""Fails when two sources of one target define the same file-local name.

A unity batch compiles several sources as one translation unit, so their anonymous namespaces and
static names meet: the same name twice is at best a redefinition error, at worst an overload that
quietly takes another file's calls. Usage: file_local_names.py LIST STAMP, where LIST holds one
"target<TAB>source" line a source.

File-local, at namespace scope: anything in an anonymous namespace (functions and operators,
variables, classes, enumerations and their unscoped enumerators, aliases), static functions and
variables, constexpr ones that are not inline, and variables that are themselves const. Names are
compared whatever namespace holds them. Each source is read as its own text: headers and macros
are not expanded.
"""

import re
import sys
from collections import defaultdict

TOKEN = re.compile(r"[A-Za-z_]\w*|::|\S")
TYPE_KEYWORDS = {"class", "struct", "union", "enum"}
NOT_NAMES = {
    "const", "constexpr", "static", "inline", "volatile", "unsigned", "signed", "auto", "void",
    "bool", "char", "int", "long", "short", "float", "double", "noexcept", "override", "final",
    "operator", "return", "typename", "template", "thread_local", "mutable", "explicit", "typedef",
}
FUNDAMENTAL_TYPES = {
    "void", "bool", "char", "wchar_t", "char8_t", "char16_t", "char32_t", "int", "long", "short",
    "float", "double", "unsigned", "signed", "auto",
}
# Words that only an expression holds.
VALUE_WORDS = {
    "nullptr", "true", "false", "this", "new", "delete", "sizeof", "alignof", "typeid", "throw",
    "static_cast", "const_cast", "reinterpret_cast", "dynamic_cast", "co_await", "and", "or", "not",
    "bitand", "bitor", "xor", "compl", "not_eq",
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
        if c == "'" and re.search(r"(?:^|[^\w.])\.?\d[\w.]*$", text[max(0, i - 64):i]):
            i += 1  # a digit separator, as in 1'000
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


def after_template_heads(tokens):
    """Index after the leading template<...> heads, whose class keywords and defaults say nothing."""
    i = 0
    while i < len(tokens) and tokens[i] == "template":
        i = skip_angle(tokens, i + 1)
    return i


def without_attributes(tokens):
    """The tokens without [[...]] attributes, alignas(...), __attribute__((...)) and __declspec(...)."""
    out, i = [], 0
    while i < len(tokens):
        opens = tokens[i] == "[" and i + 1 < len(tokens) and tokens[i + 1] == "["
        called = tokens[i] in ("alignas", "__attribute__", "__declspec") and tokens[i + 1:i + 2] == ["("]
        if opens or called:
            i += 1 if called else 0
            depth = 0
            while i < len(tokens):
                depth += {"[": 1, "(": 1, "]": -1, ")": -1}.get(tokens[i], 0)
                i += 1
                if depth == 0:
                    break
            continue
        out.append(tokens[i])
        i += 1
    return out


def top_level(tokens, start=0):
    """(index, token) for each token outside brackets from start on. A bracket that opens at the top
    level is given, what it holds is not; '<' counts as a bracket only outside (), [] and {}. An
    operator function's name comes as one token ("operator==") at the index of its keyword."""
    nested, angles, i = 0, 0, start
    while i < len(tokens):
        t = tokens[i]
        if nested == 0 and angles == 0:
            if t == "operator":
                j = i + 3 if tokens[i + 1:i + 3] == ["(", ")"] else i + 1
                while j < len(tokens) and tokens[j] != "(":
                    j += 1
                yield i, re.sub(r" (?=\W)|(?<=\W) ", "", " ".join(tokens[i:j]))
                i = j
                continue
            # decltype(...), noexcept(...) and the like belong to the word before them.
            if not (t == "(" and i > start and tokens[i - 1] in ("decltype", "noexcept", "requires", "throw")):
                yield i, t
        if t in "([{":
            nested += 1
        elif t in ")]}":
            nested = max(0, nested - 1)
        elif nested == 0 and t == "<":
            angles += 1
        elif nested == 0 and t == ">":
            angles = max(0, angles - 1)
        i += 1


def is_identifier(token):
    return re.match(r"[A-Za-z_]\w*$", token) is not None and token not in NOT_NAMES | TYPE_KEYWORDS


def closing_bracket(tokens, i):
    """Index of the bracket that closes the one at tokens[i], or len(tokens)."""
    depth = 0
    for k in range(i, len(tokens)):
        depth += {"(": 1, "[": 1, "{": 1, ")": -1, "]": -1, "}": -1}.get(tokens[k], 0)
        if depth == 0:
            return k
    return len(tokens)


def declarations(toks):
    """(name, index, declarator, kind) for each name a namespace-scope declaration introduces:
    declarator is where its declarator begins, kind "type", "alias", "function" or "variable". None
    for a member or qualified definition, a macro call such as TEST(Suite, Case) { ... }, a
    using-directive or an extern declaration."""
    start = after_template_heads(toks)
    first = toks[start] if start < len(toks) else ";"
    if first in ("friend", "extern", "static_assert", "namespace"):
        return []
    if first == "using":
        return [(toks[start + 1], start + 1, start, "alias")] if toks[start + 2:start + 3] == ["="] else []
    if first == "typedef":
        walk = list(top_level(toks, start + 1))
        names = [k for k, t in walk if is_identifier(t)]
        # A name in parentheses comes after its type's words: "typedef int (*Hook)(int);".
        names += [grouped[0] for grouped in (parenthesised_declarator(toks, k, lone_type_word(toks, start, k))
                                             for k, t in walk if t == "(") if grouped][:1]
        return [(toks[names[-1]], names[-1], start, "alias")] if names else []
    found, declarator = [], start
    walk = top_level(toks, start)
    for k, t in walk:
        if k < declarator:
            continue
        if t in TYPE_KEYWORDS:
            j = k + 1
            while j < len(toks) and toks[j] in ("class", "struct"):
                j += 1
            named = j < len(toks) and is_identifier(toks[j])
            after = j + 1 if named else j
            if toks[after:after + 1] not in (["{"], [":"], [";"], ["final"]):
                continue  # an elaborated type, as in "struct tm ToTm(...)"
            body = next((b for b, u in top_level(toks, after) if u in ("{", ";")), None)
            closing = closing_bracket(toks, body) if body is not None and toks[body] == "{" else len(toks)
            if toks[closing + 1:] in ([], [";"]):
                return [(toks[j], j, k, "type")] if named else []
            declarator = closing + 1  # "constexpr struct { ... } kKeys[] = ...;"
            continue
        if t.startswith("operator"):
            qualified = k > 0 and toks[k - 1] in ("::", "~")
            return [] if qualified else [(t, k, declarator, "function")]
        if t in ("(", "=", "{", "[", ";", ","):
            name = toks[k - 1] if k > declarator else ""
            plain = k - 1 > start and toks[k - 2] not in ("::", "~") and is_identifier(name)
            index, opens, kind = (k - 1 if plain else None), [], "variable"
            if t == "(":
                # With no type before it, the word before '(' is the type and the parentheses hold a
                # declarator, as in "static Hook (*gHook)(int)" or "static Widget (kName);".
                bare = declarator == start and lone_type_word(toks, start, k)
                typed = declarator > start or any(is_identifier(u) or u in FUNDAMENTAL_TYPES
                                                  for _, u in top_level(toks[start:k - 1]))
                if k > start and not (plain and typed):
                    grouped = parenthesised_declarator(toks, k, bare)
                    index, opens = grouped or (None if bare else index, opens)
                if index is not None:
                    kind = declared_kind(toks, index, opens)
            if index is not None:
                found.append((toks[index], index, declarator, kind))
            if t == "(" and (index is None or kind == "function") or not found:
                return found
            # Past the initializer, a comma starts the next declarator.
            declarator = k + 1 if t == "," else next((k2 + 1 for k2, t2 in walk if t2 == ","), None)
            if declarator is None:
                return found
    return found


def parenthesised_declarator(toks, i, bare=False):
    """(name index, indices of the parentheses around it) for a declarator in parentheses opening at
    toks[i], as in "int (*hook)(int)" or "BOOL (WINAPI *hook)(HANDLE)": after a '*' or '&', right
    after a fundamental type, or anywhere when bare (the words before them can only be a type). None
    when they hold something else, such as a macro's arguments or "(const Widget& widget)"."""
    opens, pointer, convention, k = [], False, False, i
    while k < len(toks):
        t, member = toks[k], member_pointer(toks, k)
        if t == "(":
            opens.append(k)
        elif t in ("*", "&", "^"):
            pointer = True
        elif member is not None:
            pointer, k = True, member
        elif is_identifier(t) and toks[k + 1:k + 2] != ["::"]:
            if not qualifier_word(toks, k):
                break
            convention = True
        elif t not in ("const", "volatile", "__restrict", "__restrict__"):
            return None
        k += 1
    name, depth, j = k, len(opens), k + 1
    while depth and j < len(toks):
        if toks[j] in ("(", "["):
            j = closing_bracket(toks, j) + 1
        elif toks[j] == ")":
            depth, j = depth - 1, j + 1
        else:
            return None
    if depth or not (pointer or bare or toks[i - 1] in FUNDAMENTAL_TYPES):
        return None
    # A calling convention marks a function declarator: parameters follow. Words before a '*' or
    # '&' followed by anything else are a parameter's type, as in "Widget::Set(Tool& tool) {".
    if convention and toks[j:j + 1] != ["("]:
        return None
    return name, opens


def qualifier_word(toks, k):
    """Whether the word at toks[k] in a parenthesised declarator qualifies what follows it rather than
    naming it, as a calling convention such as WINAPI, CALLBACK or __stdcall does: a '*', '&',
    "Widget::*" or another word follows it."""
    if k + 1 >= len(toks):
        return False
    after = toks[k + 1]
    return after in ("*", "&", "^") or member_pointer(toks, k + 1) is not None \
        or is_identifier(after) and toks[k + 2:k + 3] != ["::"]


def lone_type_word(toks, start, k):
    """Whether toks[start:k] are specifiers and one unqualified word: a type (no declaration goes
    without one), so parentheses at toks[k] can only hold its declarator."""
    return k - 1 > start and is_identifier(toks[k - 1]) and toks[k - 2] not in ("::", "~") and not any(
        is_identifier(t) or t in FUNDAMENTAL_TYPES or t == "::" for _, t in top_level(toks[start:k - 1]))


def member_pointer(toks, k):
    """Index of the '*' that ends a pointer to member ("Widget::*") starting at toks[k], or None."""
    j = k + 1 if toks[k] == "::" else k
    while j + 1 < len(toks) and is_identifier(toks[j]) and toks[j + 1] == "::":
        j += 2
    return j if j - k >= 2 and toks[j - 1] == "::" and toks[j:j + 1] == ["*"] else None


def declared_kind(toks, name, opens):
    """"function" or "variable": what the declarator named at toks[name] declares, opens being the
    parentheses around the name. A suffix binds before a '*' or '&' in front of the name:
    "(*Make(int))(int)" is a function, "(*hook)(int)" a pointer."""
    j, inner = name + 1, name
    for opening in reversed(opens):
        if toks[j] == "(":
            return "function"
        if toks[j] != ")" or any(t in ("*", "&", "^") for t in toks[opening + 1:inner]):
            return "variable"
        j, inner = j + 1, opening
    if toks[j:j + 1] != ["("]:
        return "variable"
    # Only ';' or ',' may follow an initializer; a body, "noexcept" or "-> T" follow parameters.
    return "function" if toks[closing_bracket(toks, j) + 1:][:1] not in ([";"], [","], []) \
        or parameter_list(toks, j) else "variable"


def parameter_list(toks, i):
    """Whether the parentheses opening at toks[i] after a declarator hold parameters (types) rather
    than an initializer (values). Empty ones declare a function. Where no item shows either, as in
    "(kOther)" or "(Widget* widget)", they count as an initializer: a clash reported, not missed."""
    inside = toks[i + 1:closing_bracket(toks, i)]
    items = [[]]
    for k, t in top_level(inside):
        if t == ",":
            items.append([])
        else:
            items[-1].append((k, t))
    if items == [[]]:
        return True
    kinds = {list_item_kind(inside, item) for item in items}
    return "value" not in kinds and "type" in kinds


def list_item_kind(tokens, item):
    """"type", "value" or None (either) for one item of a parenthesised list: (index, token) pairs
    of its top level within tokens."""
    words = [t for _, t in item]
    if "=" in words:
        return "type"  # a parameter and its default argument
    around = list(zip([""] + words, words, words[1:] + [""]))
    # A dereference, an address or a lambda first; literals, operators, member access anywhere.
    if words[:1] in (["*"], ["&"], ["["]) or any(
            t[0].isdigit() or t in VALUE_WORDS or t in ('"', "+", "-", "/", "%", "!", "~", "|", "^", "?", "{")
            or t == "." and "." not in (before, after) for before, t, after in around):
        return "value"
    # A type and a name, an unnamed pointer or reference, a pack, or a function pointer parameter.
    type_word = any(t in FUNDAMENTAL_TYPES or t in ("const", "volatile", "struct", "class", "enum", "typename")
                    for t in words)
    named = any((is_identifier(before) or before == "<") and is_identifier(t) for before, t, _ in around)
    function_pointer = any(t == "(" and tokens[k + 1:k + 2] in (["*"], ["&"])
                           and tokens[closing_bracket(tokens, k) + 1:][:1] in (["("], ["["]) for k, t in item)
    pack = any(before == t == after == "." for before, t, after in around)
    if type_word or named or function_pointer or pack or words[-1:] in (["*"], ["&"]):
        return "type"
    return None


def const_object(specifiers):
    """Whether a variable declared with these tokens before its name is itself const."""
    # A declarator in parentheses leaves them open before its name; what they hold applies too.
    opens = []
    for k, t in enumerate(specifiers):
        if t == "(":
            opens.append(k)
        elif t == ")" and opens:
            opens.pop()
    specifiers = [t for k, t in enumerate(specifiers) if k not in opens]
    const = False
    for _, t in top_level(specifiers):
        if t == "const":
            const = True
        elif t in ("*", "&"):
            const = False
    return const


def brace_kind(head):
    """What a '{' after this namespace-scope head opens: "namespace", "body" (a function body, which
    ends the declaration), "expression" (a member's braced initializer after a constructor's ':')
    or "aggregate" (a class body or an initializer; ';' ends the declaration)."""
    toks = without_attributes(head)
    if toks[:1] == ["inline"] and toks[1:2] == ["namespace"]:
        toks = toks[1:]
    if toks[:1] == ["namespace"] or toks == ["extern", '""']:
        return "namespace"
    parameters, initializer, member_initializers = False, False, False
    for _, t in top_level(toks, after_template_heads(toks)):
        if t == "=":
            initializer = True
        elif t == "(":
            parameters = True
        elif t == ":" and parameters:
            member_initializers = True
    if not parameters or initializer:
        return "aggregate"
    if member_initializers and toks and toks[-1] not in (")", "}"):
        return "expression"
    return "body"


def unscoped_enum(head):
    """Whether a '{' after this head opens the body of an enumeration whose enumerators are not scoped."""
    toks = without_attributes(head)
    for k, t in top_level(toks, after_template_heads(toks)):
        if t == "enum":
            rest = toks[k + 1:]
            if rest[:1] in (["class"], ["struct"]):
                return False
            if rest and is_identifier(rest[0]):
                rest = rest[1:]
            return not rest or rest[0] == ":"
    return False


def file_local_names(text):
    """Names with internal linkage that a source defines at namespace scope."""
    tokens = TOKEN.findall(strip_source(text))
    names = {}
    # Each scope: (kind, anonymous) with kind "namespace", "body" for a function body, "aggregate"
    # for a class body or initializer, "enum" for an unscoped enumeration's body, "expression" for
    # braces inside the declaration itself (they stay in the statement).
    scopes = []
    statement = []
    enumerators = []
    parens = 0  # open parentheses of the statement: a brace inside them belongs to an expression
    for t in tokens:
        at_namespace_scope = all(kind == "namespace" for kind, _ in scopes)
        if at_namespace_scope and t in "()":
            parens = max(0, parens + (1 if t == "(" else -1))
        if t == "{":
            if not at_namespace_scope:
                scopes.append(("inner", None))
                continue
            kind = "expression" if parens > 0 else brace_kind(statement)
            if kind == "namespace":
                scopes.append(("namespace", without_attributes(statement)[-1:] == ["namespace"]))
                statement = []
                continue
            if kind == "expression":
                scopes.append((kind, None))
                statement.append("{")
                continue
            record(names, statement + ["{"], scopes)
            if kind == "aggregate" and unscoped_enum(statement):
                kind, enumerators = "enum", []
            scopes.append((kind, None))
            if kind != "body":
                statement.append("{")
            continue
        if t == "}":
            if scopes:
                kind, _ = scopes.pop()
                if all(k == "namespace" for k, _ in scopes):
                    if kind == "body" or kind == "namespace":
                        statement = []
                    else:
                        statement.append("}")
                    if kind == "enum":
                        record_enumerators(names, enumerators, scopes)
            continue
        if scopes and scopes[-1][0] == "enum":
            enumerators.append(t)
            continue
        if not at_namespace_scope:
            continue
        if t == ";" and parens == 0:
            if statement:
                record(names, statement + [";"], scopes)
            statement = []
            continue
        statement.append(t)
    return names


def is_file_local(specifiers, kind, template, anonymous):
    if anonymous or "static" in specifiers:
        return True
    if kind not in ("function", "variable") or "inline" in specifiers or "extern" in specifiers:
        return False
    # constexpr at namespace scope is internal for variables and inline for functions: in one
    # unity batch both meet the other file's definition. A const object is internal too.
    if "constexpr" in specifiers:
        return True
    return kind == "variable" and not template and "volatile" not in specifiers and const_object(specifiers)


def record(names, statement, scopes):
    anonymous = any(kind == "namespace" and anon for kind, anon in scopes)
    statement = without_attributes(statement)
    template = after_template_heads(statement) > 0
    found = declarations(statement)
    for name, index, declarator, kind in found:
        # A later declarator has the first one's specifiers up to its '*', '&' or '(', then its own.
        first_index, first_declarator = found[0][1], found[0][2]
        pointer = next((k for k, t in top_level(statement[:first_index], first_declarator) if t in ("*", "&", "(")),
                       first_index)
        specifiers = statement[:index] if declarator == first_declarator else statement[:pointer] + statement[declarator:index]
        if is_file_local(specifiers, kind, template, anonymous):
            # The same alias of the same type may stand in several files; anything else clashes.
            alias = " ".join(statement) if kind == "alias" else None
            names.setdefault(name, alias)


def record_enumerators(names, tokens, scopes):
    """An unscoped enumeration's enumerators belong to the enclosing namespace."""
    if not any(kind == "namespace" and anon for kind, anon in scopes):
        return
    expect_name = True
    for _, t in top_level(tokens):
        if expect_name and is_identifier(t):
            names.setdefault(t, None)
        expect_name = t == ","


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
