#!/usr/bin/env python3
"""Fails when an include points up the layers of the tree.

The layers, from the bottom (folders on one line are side by side and may include each other):

    platform
    vendor
    foundation
    transport
    webapi
    session, viewer/core, im, chatxfer
    viewer/ui, ui/*
    linkservice, linkopener, wakeagent, cloudcourier
    testing
    bench

A file may include its own layer and the layers below. A tests/ or fuzz/ folder sits on top of its
own folder: it may also include its own files, and the kits under testing/; no other file includes
a file of a tests/ or fuzz/ folder (kits that programs or benchmarks share live in testing/).
The process entry foundation/agentdesk_main.cpp is built into the program only and may include
every layer of the program.

Includes are resolved as the build resolves them: beside the including file, then from the top
of the tree and from every include/ folder of a layer. Includes of system headers are skipped.

Usage: check_layers.py [top folder]   (exit status 1 and one line per fault when one points up)
"""

import os
import re
import sys

LAYERS = [
    ["platform"],
    ["vendor"],
    ["foundation"],
    ["transport"],
    ["webapi"],
    ["session", "viewer/core", "im", "chatxfer"],
    ["viewer/ui", "ui"],
    ["linkservice", "linkopener", "wakeagent", "cloudcourier"],
    ["testing"],
    ["bench"],
]
TESTING_RANK = next(i for i, layer in enumerate(LAYERS) if "testing" in layer)
PROGRAM_RANK = next(i for i, layer in enumerate(LAYERS) if "linkservice" in layer)

# Files that are built into a program only, with the rank they are treated as.
EXCEPTIONS = {"foundation/agentdesk_main.cpp": PROGRAM_RANK}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
SKIPPED_TOP_FOLDERS = {".git", ".cache", "cmake", "scripts"}
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def layer_of(rel):
    """The rank and the layer folder of a path relative to the top, or (None, None)."""
    best = (None, None, -1)
    for rank, folders in enumerate(LAYERS):
        for folder in folders:
            if (rel == folder or rel.startswith(folder + "/")) and len(folder) > best[2]:
                best = (rank, folder, len(folder))
    return best[0], best[1]


def subsystem_of(rel):
    """The subsystem folder of a file: the layer folder and, for platform/, vendor/, testing/,
    bench/ and ui/, the folder below it (platform/win32, testing/tunnelsvc ...)."""
    _, folder = layer_of(rel)
    if folder is None:
        return None
    rest = rel[len(folder) + 1:].split("/")
    if folder in ("platform", "vendor", "testing", "bench", "ui") and len(rest) > 1:
        return folder + "/" + rest[0]
    return folder


def test_folder_of(rel):
    """The tests/ or fuzz/ folder a file is in (its path), or None."""
    parts = rel.split("/")
    for i, part in enumerate(parts[:-1]):
        if part in ("tests", "fuzz"):
            return "/".join(parts[: i + 1])
    return None


def source_files(top):
    for root, dirs, files in os.walk(top):
        rel_root = os.path.relpath(root, top)
        if rel_root == ".":
            dirs[:] = [d for d in dirs if d not in SKIPPED_TOP_FOLDERS and not d.startswith("build")]
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel_root, name))


def include_roots(top, files):
    roots = {"."}
    for rel in files:
        parts = rel.split("/")
        if "include" in parts[:-1]:
            roots.add("/".join(parts[: parts.index("include") + 1]))
    return sorted(roots)


def resolve(top, rel, quoted, name, roots):
    candidates = []
    if quoted:
        candidates.append(os.path.join(os.path.dirname(rel), name))
    candidates.extend(os.path.join(root, name) for root in roots)
    for candidate in candidates:
        path = os.path.normpath(candidate)
        if not path.startswith("..") and os.path.isfile(os.path.join(top, path)):
            return path
    return None


def fault(rel, target):
    """Why rel may not include target, or None when it may."""
    rank, _ = layer_of(rel)
    rank = EXCEPTIONS.get(rel, rank)
    target_rank, _ = layer_of(target)
    if rank is None or target_rank is None:
        return None
    if target in EXCEPTIONS:
        return "includes the process entry"
    own_tests = test_folder_of(rel)
    target_tests = test_folder_of(target)
    if target_tests is not None and target_tests != own_tests:
        return "includes a file of the test folder " + target_tests + " (shared kits live in testing/)"
    if target_rank <= rank:
        return None
    if own_tests is not None and target_rank == TESTING_RANK:
        return None
    return "includes the higher layer " + subsystem_of(target)


def main():
    top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = list(source_files(top))
    roots = include_roots(top, files)
    faults = []
    for rel in files:
        with open(os.path.join(top, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE_RE.match(line)
                if not match:
                    continue
                target = resolve(top, rel, match.group(1) == '"', match.group(2), roots)
                if target is None or target == rel:
                    continue
                why = fault(rel, target)
                if why:
                    faults.append("%s:%d: %s (%s)" % (rel, number, why, target))
    for line in faults:
        print(line)
    if faults:
        print("layering check: %d include(s) point up" % len(faults), file=sys.stderr)
        return 1
    print("layering check: %d files, no include points up" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
