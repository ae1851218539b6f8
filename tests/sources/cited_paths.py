#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright The Busroll authors
"""Every path of the repository that the docs, the README, the manual pages
and the sources' comments cite exists, so that they stay true when files
move.

A cited path is a word that starts at a folder of the repository's top
level (src/..., tests/..., docs/..., fuzz/...), a path of the core or of a
host behind the seam as the docs write them, from src/ (pci/pci_bios.cpp,
platform/sim/dos_calls.cpp), or the target of a relative link in a
Markdown file. A path may hold * (text_output.*, *_test.cpp) or a choice
in braces (platform/{dos,sim}): it must then name at least one file or
folder, each choice of the braces. Paths inside the build tree or made at
run time are not cited paths: they start nowhere in the repository, or are
written with a variable (${...}/src/...).

Usage: cited_paths.py SOURCE-ROOT. Exit 1 with one line per path that does
not exist.
"""

import glob
import pathlib
import re
import sys

TOP_FOLDERS = ["src", "tests", "docs", "fuzz", "bench", "examples", "man", "packaging",
               "scripts"]
# The folders of src/ as the docs and comments cite them, from src/.
SOURCE_FOLDERS = ["platform", "text", "pci", "names", "run", "report", "driver", "programs",
                  "build_tools"]
# What is read of each file: the whole text of a document; the comments of
# a source or build file (its code is checked by the build and its tests).
WHOLE_TEXT_SUFFIXES = {".md", ".1", ".TXT", ".LSM"}
C_COMMENT_SUFFIXES = {".cpp", ".h", ".c", ".S", ".ld"}
HASH_COMMENT_SUFFIXES = {".py", ".sh", ".cmake", ".in"}
SEMICOLON_COMMENT_SUFFIXES = {".asm"}
READ_FOLDERS = ["docs", "man", "src", "tests", "fuzz", "bench", "scripts", "packaging", ".ci"]
# Data, not prose: machine files, expected outputs, seeds.
SKIPPED_FOLDERS = ["tests/e2e/machines", "tests/e2e/expected",
                   "tests/platform/machine_file/machines", "fuzz/seeds"]

_PATH_CHARS = r"[A-Za-z0-9_.*{},+-]"
_CITED = re.compile(
    r"(?<![A-Za-z0-9_./$}{-])"
    r"((?:" + "|".join(TOP_FOLDERS + SOURCE_FOLDERS) + r")/" + _PATH_CHARS + r"*(?:/" +
    _PATH_CHARS + r"*)*)")
_MARKDOWN_LINK = re.compile(r"\]\(([^)\s]+)\)")


def expand_braces(path):
    """platform/{dos,sim} as platform/dos and platform/sim."""
    match = re.search(r"\{([^{}]*)\}", path)
    if not match:
        return [path]
    out = []
    for choice in match.group(1).split(","):
        out.extend(expand_braces(path[:match.start()] + choice + path[match.end():]))
    return out


def exists(root, bases, path):
    for base in bases:
        for choice in expand_braces(path):
            if "*" in choice:
                if not glob.glob(str(base / choice)):
                    break
            elif not (base / choice).exists():
                break
        else:
            return True
    return False


def tidy(path):
    """A cited path without the punctuation of the sentence around it."""
    path = path.rstrip(".,:;")
    if path.count("{") != path.count("}"):
        path = path.rstrip("}")
    return path


def cited_in(text):
    """(line, path) of each repository path that a text cites."""
    for number, line in enumerate(text.splitlines(), 1):
        for match in _CITED.finditer(line):
            path = tidy(match.group(1)).rstrip("/")
            if "/" not in path:
                continue  # a top folder alone (src/), or a word that ends a sentence
            yield number, path, match.group(1).split("/")[0] in TOP_FOLDERS


def linked_in(text):
    """(line, target) of each relative link of a Markdown text."""
    for number, line in enumerate(text.splitlines(), 1):
        for match in _MARKDOWN_LINK.finditer(line):
            target = match.group(1).split("#")[0]
            if target and not re.match(r"[a-z]+:", target):
                yield number, target


def comment_kind(path):
    """How a file's citing text is found: "whole", "c", "hash", "semicolon",
    or None for a file not read."""
    if path.suffix in WHOLE_TEXT_SUFFIXES or path.parent.name == "man":
        return "whole"
    if path.suffix in C_COMMENT_SUFFIXES:
        return "c"
    if path.suffix in HASH_COMMENT_SUFFIXES or path.name == "CMakeLists.txt":
        return "hash"
    if path.suffix in SEMICOLON_COMMENT_SUFFIXES:
        return "semicolon"
    if path.suffix == "" and path.read_bytes()[:2] == b"#!":
        return "hash"
    return None


_C_COMMENT = re.compile(r"""//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'""",
                        re.DOTALL)
_HASH_COMMENT = re.compile(r'(?:^|(?<=\s))#[^\n]*|""".*?"""', re.DOTALL | re.MULTILINE)


def citing_text(path, kind):
    """The file's text with all but its comments blanked, lines kept."""
    text = path.read_text(encoding="utf-8", errors="replace")
    if kind == "whole":
        return text
    if kind == "semicolon":
        return "\n".join(line[line.index(";"):] if ";" in line else ""
                         for line in text.split("\n"))
    pattern = _C_COMMENT if kind == "c" else _HASH_COMMENT
    kept = []
    position = 0
    for match in pattern.finditer(text):
        kept.append(re.sub(r"[^\n]", " ", text[position:match.start()]))
        token = match.group(0)
        kept.append(token if token[0] in "/#" or token.startswith('"""')
                    else re.sub(r"[^\n]", " ", token))
        position = match.end()
    kept.append(re.sub(r"[^\n]", " ", text[position:]))
    return "".join(kept)


def texts(root):
    """(path, kind) of each file read: the README and everything in the
    folders read, but data."""
    paths = [root / "README.md", root / "CMakeLists.txt"]
    for folder in READ_FOLDERS:
        paths.extend(sorted((root / folder).rglob("*")))
    for path in paths:
        relative = path.relative_to(root).as_posix()
        if not path.is_file() or any(relative.startswith(folder + "/")
                                     for folder in SKIPPED_FOLDERS):
            continue
        kind = comment_kind(path)
        if kind:
            yield path, kind


def missing(root):
    problems = []
    for path, kind in texts(root):
        text = citing_text(path, kind)
        relative = path.relative_to(root).as_posix()
        for number, cited, from_top in cited_in(text):
            bases = [root] if from_top else [root / "src", root / "tests", path.parent]
            if not exists(root, bases, cited):
                problems.append(f"{relative}:{number}: {cited} does not exist")
        if path.suffix == ".md":
            for number, target in linked_in(text):
                if not exists(root, [path.parent], target):
                    problems.append(f"{relative}:{number}: link {target} does not exist")
    return problems


def main():
    if len(sys.argv) != 2:
        print("usage: cited_paths.py SOURCE-ROOT", file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1]).resolve()
    problems = missing(root)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("every cited path exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
