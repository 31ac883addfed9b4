#!/usr/bin/env python3
"""Brackets the declarations of every engine header with the export macros of platform/Export.h.

    cmake/AddExportMacros.py [--check]

KAVORI_EXPORT_BEGIN goes on the line before the header's first `namespace kavori`, and
KAVORI_EXPORT_END after the comment that closes its last one; the header includes
"platform/Export.h". Headers that have the bracket are left alone, so the script can be run
again after merges. With --check nothing is written and the headers that lack the bracket are
listed (exit status 1 when there are any). Run clang-format on the changed headers afterwards.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FOLDERS = ["platform", "math", "gl", "persistence", "materials", "scene", "objects", "models", "viewers"]
EXPORT_HEADER = "platform/Export.h"
OPEN = re.compile(r"^namespace kavori\b.*\{", re.M)
CLOSE = re.compile(r"^\}  // namespace kavori[ \t]*$", re.M)


def bracketed(text):
    return "KAVORI_EXPORT_BEGIN" in text


def add_bracket(text):
    first_open = OPEN.search(text)
    closes = list(CLOSE.finditer(text))
    if not first_open or not closes:
        return None
    last_close = closes[-1]
    text = (text[: first_open.start()] + "KAVORI_EXPORT_BEGIN\n" +
            text[first_open.start(): last_close.end()] + "\nKAVORI_EXPORT_END" +
            text[last_close.end():])
    return add_include(text)


def add_include(text):
    include = '#include "%s"\n' % EXPORT_HEADER
    if include in text:
        return text
    quoted = list(re.finditer(r'^#include "[^"]+"\n', text, re.M))
    if quoted:
        at = quoted[-1].end()  # clang-format sorts it into the block
        return text[:at] + include + text[at:]
    pragma = re.search(r"^#pragma once\n", text, re.M)
    at = pragma.end() if pragma else 0
    return text[:at] + "\n" + include + text[at:]


def main():
    check = "--check" in sys.argv[1:]
    missing = []
    for folder in FOLDERS:
        for header in sorted((ROOT / folder).glob("*.h")):
            if header.relative_to(ROOT).as_posix() == EXPORT_HEADER:
                continue
            text = header.read_text()
            if bracketed(text) or not OPEN.search(text):
                continue
            missing.append(header.relative_to(ROOT).as_posix())
            if not check:
                changed = add_bracket(text)
                if changed is None:
                    sys.exit("%s: no closing '}  // namespace kavori' found" % missing[-1])
                header.write_text(changed)
    for name in missing:
        print(("lacks the export bracket: " if check else "bracketed: ") + name)
    return 1 if check and missing else 0


if __name__ == "__main__":
    sys.exit(main())
