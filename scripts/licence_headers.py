#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""Puts the licence lines at the top of every source file of the tree, or
with --check lists the files that lack them (exit status 1 when any does).

    scripts/licence_headers.py [--check] [SOURCE-TREE]

The two lines, in the comment form of each kind of file, come before
anything else but a shebang line:

    // SPDX-License-Identifier: GPL-2.0-or-later
    // Copyright The Busroll authors

Source files: .cpp .h .c .S .asm .ld .py .sh .cmake and CMakeLists.txt,
those that git tracks in a checkout (so that no build tree counts, wherever
it is), else every one but those of .git and of build*/ at the top."""

import os
import subprocess
import sys

SPDX = "SPDX-License-Identifier: GPL-2.0-or-later"
COPYRIGHT = "Copyright The Busroll authors"

# How each kind of file comments a line. C, assembler run through the C
# preprocessor and linker scripts keep the /* */ of their files (ld takes no
# other).
LINE_COMMENTS = {
    ".cpp": ("// ", ""), ".h": ("// ", ""),
    ".c": ("/* ", " */"), ".S": ("/* ", " */"), ".ld": ("/* ", " */"),
    ".asm": ("; ", ""),
    ".py": ("# ", ""), ".sh": ("# ", ""), ".cmake": ("# ", ""),
}


def comment_form(name):
    if name == "CMakeLists.txt":
        return ("# ", "")
    return LINE_COMMENTS.get(os.path.splitext(name)[1])


def tracked_files(top):
    """The files that git tracks below top, or None outside a checkout."""
    try:
        listed = subprocess.run(["git", "-C", top, "ls-files", "-z", "--cached"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    except OSError:
        return None
    if listed.returncode != 0:
        return None
    return sorted(os.path.join(top, name) for name in listed.stdout.decode().split("\0") if name)


def source_files(top):
    tracked = tracked_files(top)
    if tracked is not None:
        for path in tracked:
            form = comment_form(os.path.basename(path))
            if form and os.path.isfile(path):
                yield path, form
        return
    for folder, folders, names in os.walk(top):
        if folder == top:
            folders[:] = [name for name in folders if not name.startswith("build")]
        folders[:] = sorted(name for name in folders if name != ".git")
        for name in sorted(names):
            form = comment_form(name)
            if form:
                yield os.path.join(folder, name), form


def header(form):
    start, end = form
    return "%s%s%s\n%s%s%s\n" % (start, SPDX, end, start, COPYRIGHT, end)


def split_shebang(text):
    if text.startswith("#!"):
        end = text.find("\n") + 1 or len(text)
        return text[:end], text[end:]
    return "", text


def has_header(text, form):
    return split_shebang(text)[1].startswith(header(form))


def with_header(text, form):
    shebang, rest = split_shebang(text)
    return shebang + header(form) + rest


def main(argv):
    check = "--check" in argv
    words = [word for word in argv if word != "--check"]
    top = os.path.abspath(words[0] if words else os.path.join(os.path.dirname(__file__), ".."))
    missing = []
    for path, form in source_files(top):
        with open(path, encoding="utf-8", errors="surrogateescape", newline="") as source:
            text = source.read()
        if has_header(text, form):
            continue
        missing.append(os.path.relpath(path, top))
        if not check:
            with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="") as source:
                source.write(with_header(text, form))
    if check:
        for path in missing:
            print("%s: no licence lines at its top (scripts/licence_headers.py adds them)" % path)
        return 1 if missing else 0
    print("licence lines added to %d files" % len(missing))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
