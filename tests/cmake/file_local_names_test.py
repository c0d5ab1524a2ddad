#!/usr/bin/env python3
"""The unity clash check, run on pairs of sources of one target.

Each case is one source text written twice, with {n} standing for a part of a name that differs
between the two files: the names a case expects are the file-local names both files define, which
a unity batch would join. The "hides nothing" cases put the shared name right after a head that can
pass for an initializer or a class body; the others are forms unlike a plain definition.
"""

import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "cmake" / "file_local_names.py"

CASES = [
    ("a default argument hides nothing after it",
     "namespace {\nint Scale{n}(int value, int factor = 2) { return value * factor; }\n"
     "int Helper() { return 1; }\n}\n",
     {"Helper"}),
    ("an operator== outside the anonymous namespace hides nothing after it",
     "struct Point{n} { int x; };\nbool operator==(const Point{n}& a, const Point{n}& b) { return a.x == b.x; }\n"
     "static int Helper() { return 1; }\n",
     {"Helper"}),
    ("a default template argument hides nothing after it",
     "namespace {\ntemplate <class T = int>\nT Zero{n}() { return T{}; }\nint Helper() { return 1; }\n}\n",
     {"Helper"}),
    ("a class keyword in a template head hides nothing after it",
     "namespace {\ntemplate <class T, typename U>\nT Twice{n}(T value, U) { return value + value; }\n"
     "int Helper() { return 1; }\n}\n",
     {"Helper"}),
    ("an elaborated struct type in a parameter hides nothing after it",
     "namespace {\nint Ticks{n}(struct Clock* clock) { return clock != nullptr; }\nconstexpr int kHelper = 1;\n}\n",
     {"kHelper"}),
    ("braced member initializers hide nothing after them",
     "struct Widget{n} { Widget{n}(); int size_; };\nWidget{n}::Widget{n}() : size_{1} {}\n"
     "static int Helper() { return 1; }\n",
     {"Helper"}),
    ("a digit separator hides nothing after it",
     "namespace {\nconstexpr int kLimit{n} = 1'000; int Helper() { return 1; }\n}\n",
     {"Helper"}),
    ("ALL-CAPS names",
     "namespace {\nconstexpr int MAX_ITEMS = 4;\n}\nstatic void TRACE_STEP(int) {}\n",
     {"MAX_ITEMS", "TRACE_STEP"}),
    ("operator functions",
     "namespace {\nstruct Slot{n} { int index; };\n"
     "bool operator<(Slot{n} a, Slot{n} b) { return a.index < b.index; }\n}\n",
     {"operator<"}),
    ("const variables at namespace scope",
     "namespace brisel {\nconst int kLimit = 3;\nconst char* const kName = \"name\";\nint const kCount{2};\n}\n",
     {"kLimit", "kName", "kCount"}),
    ("a variable after an unnamed struct's body",
     "namespace {\nconstexpr struct {\n    int key;\n} kKeys[] = {{1}, {2}};\n}\n",
     {"kKeys"}),
    ("every declarator of a declaration",
     "namespace brisel {\nconstexpr int kFirst{n} = 1, kSecond = 2;\n"
     "const char* kTitle{n} = \"title\", *const kName = \"name\", kLetter = 'l';\n}\n",
     {"kSecond", "kName", "kLetter"}),
    ("the enumerators of an unscoped enumeration",
     "namespace {\nenum Icon{n} { kSettingsIcon, kTimerIcon{n} = 2 };\n}\n",
     {"kSettingsIcon"}),
    # Parentheses that show neither a type nor a value, as "(kOther)", count as an initializer.
    ("const variables initialized in parentheses",
     "namespace brisel {\nconst std::string kTitle(\"first\");\nconst int kArea(kWidth * kHeight);\n"
     "const Widget kDefault(kOther);\nconst Widget kMade(Make(1, 2));\nconst int kFirst{n}(1), kSecond(2);\n}\n",
     {"kTitle", "kArea", "kDefault", "kMade", "kSecond"}),
    ("declarators in parentheses",
     "namespace brisel {\nstatic int (*gHook)(int) = nullptr;\nnamespace { int (*kPick)(int); }\n"
     "int (*const kFixed)(int) = nullptr;\nstatic int (*MakeHook(int))(int) { return nullptr; }\n"
     "struct Widget{n} { int Size(int) const; };\nnamespace { int (Widget{n}::*kMeasure)(int) const = nullptr; }\n"
     "namespace { typedef Widget{n} (*Factory)(int); }\nnamespace { int (kLimit) = 3; }\n}\n",
     {"gHook", "kPick", "kFixed", "MakeHook", "kMeasure", "Factory", "kLimit"}),
    # A calling convention stands before the name; a typedef named apart in each file is no clash.
    ("calling conventions in parenthesised declarators",
     "namespace brisel {\nstatic BOOL (WINAPI *gSetDpi)(HANDLE) = nullptr;\n"
     "namespace { BOOL (WINAPI *gGetDpi)(HANDLE) = nullptr; }\n"
     "static LRESULT (CALLBACK *gProc)(HWND, UINT, WPARAM, LPARAM);\nnamespace { void (APIENTRY *gBlend)(int); }\n"
     "static int (__stdcall *gRaw)(int), (__cdecl __stdcall *gPlain)(int);\n"
     "static BOOL (WINAPI *const kFixedDpi)(HANDLE) = nullptr;\nstatic BOOL (WINAPI &gProbe)(HANDLE) = Probe;\n"
     "static int (__thiscall Widget::*gMeasure)(int) = nullptr;\n"
     "static BOOL (WINAPI *MakeProbe(int))(HANDLE) { return nullptr; }\n"
     "namespace { typedef BOOL (WINAPI *SetDpi{n})(HANDLE); typedef BOOL (WINAPI *Hook)(HANDLE{n}); }\n"
     "namespace { typedef BOOL (CALLBACK Visit{n})(HWND); }\n}\n",
     {"gSetDpi", "gGetDpi", "gProc", "gBlend", "gRaw", "gPlain", "kFixedDpi", "gProbe", "gMeasure", "MakeProbe",
      "Hook"}),
    ("a name alone in parentheses after a class type",
     "namespace brisel {\nstatic Widget (kName);\nconst Widget (kTitle) = Widget(2);\n"
     "namespace { typedef Widget{n} (Make)(int); }\n}\n",
     {"kName", "kTitle", "Make"}),
    # Words before a '*' or '&' in parentheses that no parameter list follows are a parameter's type.
    ("parameter lists and macro calls",
     "namespace {\nstruct Patch{n} { bool Apply(const json& section); };\n"
     "bool Patch{n}::Apply(const json& section) { return true; }\nWidget (kName);\nBRISEL_SLOT(Tool* tool);\n}\n"
     "static BRISEL_SLOT(Tool* tool);\n",
     set()),
    ("functions that return const and pointers to const",
     "namespace brisel {\nconst std::string& Name();\nconst Widget MakeWidget(int size, Tool tool);\n"
     "const Widget MakeEmpty();\nconst Widget MakeFrom(const Tool& tool);\nconst Widget MakeFor(Tool* tool) { return {}; }\n"
     "const int (*gPick)(int) = nullptr;\nstd::string (*gMake)(int);\nWidget::Widget(Tool) {}\n}\n",
     set()),
    # What a unity batch joins without harm: one alias twice, macros, members, scoped enumerators,
    # names local to a body, pointers to const, declarations.
    ("a clean pair",
     "#include <string>\nnamespace {\nusing Text = std::string;\nenum class Mode{n} { kOn, kOff };\n"
     "struct Widget{n} { static constexpr int kSize = 2; int Size() const; };\n}\n"
     "int Widget{n}::Size() const { static int calls = 0; const int kStep = 1; return calls += kStep; }\n"
     "TEST(Suite, Case{n}) { EXPECT_EQ(1, 1); }\nINSTANTIATE_TEST_SUITE_P(Rows, Suite{n}, ::testing::Values(1, 2));\n"
     "static const auto kTwice{n} = [](int value) { const int kFactor = 2; return value * kFactor; };\n"
     "const char* kTitle{n} = \"title\";\nextern const int kShared;\nint Shared(int value = 1);\n",
     set()),
]


def run_check(sources):
    """The check's exit status and the names it reports, for sources of one target."""
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        listing = folder / "list.txt"
        lines = []
        for index, text in enumerate(sources):
            source = folder / f"source_{index}.cpp"
            source.write_text(text, encoding="utf-8")
            lines.append(f"fixture_target\t{source}\n")
        listing.write_text("".join(lines), encoding="utf-8")
        result = subprocess.run([sys.executable, str(CHECK), str(listing), str(folder / "stamp")],
                                capture_output=True, text=True)
        names = set(re.findall(r"^fixture_target: '(.+)' is file-local in ", result.stderr, re.MULTILINE))
        return result.returncode, names, result.stderr


class FileLocalNamesCheck(unittest.TestCase):
    def test_cases(self):
        for title, text, expected in CASES:
            with self.subTest(title):
                status, names, output = run_check([text.replace("{n}", "A"), text.replace("{n}", "B")])
                self.assertEqual(names, expected, output)
                self.assertEqual(status, 1 if expected else 0, output)

    def test_one_file_alone_never_clashes(self):
        for title, text, _ in CASES:
            with self.subTest(title):
                status, names, output = run_check([text.replace("{n}", "A")])
                self.assertEqual((status, names), (0, set()), output)


if __name__ == "__main__":
    unittest.main()
