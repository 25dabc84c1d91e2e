#!/usr/bin/env python3
"""Holds the program's size rules: no source file over 700 lines, no function
over 80. Prints each file and function over its limit (file:line, name,
lines) and exits 1 when there is one.

    scripts/check_sizes.py [FOLDER...]   (default: the program's folders)

A function is counted from the line that begins its name to its closing
brace. Its start is a brace opened at namespace level after a parameter
list; types, tables and namespaces are not functions. Comments and texts are
left out before the braces are counted.
"""
import os
import re
import sys

MAX_FILE_LINES = 700
MAX_FUNCTION_LINES = 80
FOLDERS = ["app", "link", "hardware", "ui", "settings", "transfer"]
NOT_A_FUNCTION = re.compile(r"^\s*(namespace|struct|class|union|enum|extern\s+\"C\")\b|=\s*$")


def code_only(text):
    """The text with comments, strings and character literals blanked, line
    ends kept, so that line numbers and braces stay where they are."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join("\n" if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            k = text.find("(", i)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(text):
    """(first line, name, lines) of each function defined at namespace level."""
    code = code_only(text)
    depth = 0           # braces open, namespaces not counted
    ns_depth = []       # brace depths at which a namespace was opened
    head = ""           # the code since the last statement or block at namespace level
    head_line = 1
    line = 1
    start = None
    for c in code:
        if c == "\n":
            line += 1
        if depth == 0 and start is None:
            if c in ";}":
                head = ""
                continue
            if not head.strip() and not c.isspace():
                head_line = line
            if c == "{":
                if re.match(r"^\s*namespace\b", head) or re.match(r'^\s*extern\s+"C"', head):
                    ns_depth.append(depth)
                    head = ""
                    continue
                if "(" in head and not NOT_A_FUNCTION.search(head):
                    name = re.findall(r"([~\w:]+)\s*\(", head)
                    start = (head_line, name[0] if name else "?")
                depth += 1
                head = ""
                continue
            head += c
            continue
        if c == "{":
            depth += 1
        elif c == "}":
            if depth == 0 and ns_depth:
                ns_depth.pop()
                continue
            depth -= 1
            if depth == 0:
                if start is not None:
                    yield start[0], start[1], line - start[0] + 1
                start = None
                head = ""
    return


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folders = sys.argv[1:] or FOLDERS
    found = 0
    for folder in folders:
        for root, _, names in sorted(os.walk(os.path.join(here, folder))):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(root, name)
                rel = os.path.relpath(path, here)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                lines = text.count("\n")
                if lines > MAX_FILE_LINES:
                    print(f"{rel}: {lines} lines (at most {MAX_FILE_LINES})")
                    found += 1
                for first, fn, count in functions(text):
                    if count > MAX_FUNCTION_LINES:
                        print(f"{rel}:{first}: {fn}: {count} lines (at most {MAX_FUNCTION_LINES})")
                        found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
