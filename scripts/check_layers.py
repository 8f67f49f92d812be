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
The program entry ui/agentdesk_main.cpp is built into the program only and may include
every layer of the program.

Includes are resolved as the build resolves them: beside the including file, then from the top
of the tree and from every include/ folder of a layer. Includes of system headers are skipped.

Two other ways of reaching up are checked by the same rule, since the linker takes them without
an include:
  - an `extern` declaration of a function or variable that only a higher layer defines;
  - a CMakeLists.txt whose library, or test program, links a library of a higher layer, or that
    names a file of a higher layer (a source, a glob, an include folder) for a target of its own.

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
EXCEPTIONS = {"ui/agentdesk_main.cpp": PROGRAM_RANK}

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
    """What rel may not use of target ("the higher layer session" ...), or None when it may."""
    rank, _ = layer_of(rel)
    rank = EXCEPTIONS.get(rel, rank)
    target_rank, _ = layer_of(target)
    if rank is None or target_rank is None:
        return None
    if target in EXCEPTIONS:
        return "the process entry"
    own_tests = test_folder_of(rel)
    target_tests = test_folder_of(target)
    if target_tests is not None and target_tests != own_tests:
        return "a file of the test folder " + target_tests + " (shared kits live in testing/)"
    if target_rank <= rank:
        return None
    if own_tests is not None and target_rank == TESTING_RANK:
        return None
    return "the higher layer " + subsystem_of(target)


def read(top, rel):
    with open(os.path.join(top, rel), encoding="utf-8", errors="replace") as f:
        return f.read()


def include_faults(top, files):
    roots = include_roots(top, files)
    faults = []
    for rel in files:
        for number, line in enumerate(read(top, rel).splitlines(), 1):
            match = INCLUDE_RE.match(line)
            if not match:
                continue
            target = resolve(top, rel, match.group(1) == '"', match.group(2), roots)
            if target is None or target == rel:
                continue
            why = fault(rel, target)
            if why:
                faults.append("%s:%d: includes %s (%s)" % (rel, number, why, target))
    return faults


# `extern int Name(...);`, `extern const char Name[];`, `extern Type Name;` (a declaration: no
# initialiser, no body, not a "C" block).
EXTERN_RE = re.compile(r'^\s*extern\s+(?:"C"\s+)?(?!"C")[^;={}()]*?\b([A-Za-z_]\w*)\s*(?:\(|\[[^\]]*\]\s*;|;)')
# A line at file scope (it starts in the first column) that names a function or variable before
# its parameter list, array size, initialiser or body; a definition unless it is a mere declaration.
NAMING_LINE_FMT = r'^(?!extern\b(?![^;]*=)|#|//|typedef\b|using\b|return\b)[A-Za-z_].*\b%s\s*[(\[={].*$'


def is_definition(line):
    line = line.split("//")[0].rstrip()
    return "{" in line or "=" in line or not line.endswith(";")


def extern_faults(top, files):
    declared = []
    for rel in files:
        for number, line in enumerate(read(top, rel).splitlines(), 1):
            code = line.split("//")[0].rstrip()
            match = EXTERN_RE.match(code)
            if match and code.endswith(";") and "=" not in code and "{" not in code:
                declared.append((rel, number, match.group(1)))
    if not declared:
        return []
    names = {name for _, _, name in declared}
    definers = {name: [] for name in names}
    patterns = {name: re.compile(NAMING_LINE_FMT % re.escape(name), re.M) for name in names}
    for rel in files:
        text = read(top, rel)
        for name in names:
            if name in text and any(is_definition(m.group(0)) for m in patterns[name].finditer(text)):
                definers[name].append(rel)
    faults = []
    for rel, number, name in declared:
        places = [d for d in definers[name] if d != rel]
        if not places:
            continue  # the system's, or defined by nobody: the linker tells
        whys = [(fault(rel, d), d) for d in places]
        if all(why for why, _ in whys):
            why, where = whys[0]
            faults.append("%s:%d: declares %s of %s (%s)" % (rel, number, name, why, where))
    return faults


CMAKE_COMMAND_RE = re.compile(r"\b(\w+)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)", re.S)
CMAKE_DIR_RE = re.compile(r"\$\{(CMAKE_SOURCE_DIR|PROJECT_SOURCE_DIR|CMAKE_CURRENT_SOURCE_DIR|CMAKE_CURRENT_LIST_DIR)\}/([^\s)\"$;]+)")
CMAKE_RELATIVE_RE = re.compile(r'(?<![\w/}.$])((?:\.\./)+[^\s)"$;]+)')
# The keywords of the helpers in cmake/AgentdeskTargets.cmake, which end a list of libraries.
HELPER_KEYWORDS = {"NAME", "LIBS", "TEST_LIBS", "EXCLUDE", "LABEL", "UNIT", "INTEGRATION", "SOURCES", "CORPUS",
                   "SECONDS"}
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE"}


def cmake_files(top):
    for root, dirs, names in os.walk(top):
        rel_root = os.path.relpath(root, top)
        if rel_root == ".":
            dirs[:] = [d for d in dirs if d not in SKIPPED_TOP_FOLDERS and not d.startswith("build")]
            continue
        dirs.sort()
        if "CMakeLists.txt" in names:
            yield os.path.normpath(os.path.join(rel_root, "CMakeLists.txt"))


def cmake_commands(text):
    text = re.sub(r"#[^\n]*", "", text)
    for match in CMAKE_COMMAND_RE.finditer(text):
        yield match.group(1).lower(), match.group(2).split(), text.count("\n", 0, match.start()) + 1


def cmake_faults(top):
    lists = {rel: list(cmake_commands(read(top, rel))) for rel in cmake_files(top)}
    # Where each library is made: the CMakeLists.txt of its folder.
    library_home = {}
    for rel, commands in lists.items():
        for command, args, _ in commands:
            if command == "add_library" and args:
                library_home[args[0]] = rel
            elif command == "agentdesk_subsystem" and len(args) > 1 and args[0] == "NAME":
                library_home[args[1]] = rel
    faults = []
    for rel, commands in lists.items():
        folder = os.path.dirname(rel)
        for command, args, number in commands:
            # (the user, a library it links): the folder's library, or a test program or fuzz
            # target, which sits on top of the folder and may link the kits under testing/ too.
            tests = os.path.join(folder, "tests", "x")
            lists_of_libraries = {"agentdesk_subsystem": (("LIBS", rel), ("TEST_LIBS", tests)),
                                  "agentdesk_test": (("LIBS", tests),),
                                  "agentdesk_fuzzer": (("LIBS", tests),)}.get(command, ())
            links = []
            for keyword, user in lists_of_libraries:
                if keyword in args:
                    start = args.index(keyword) + 1
                    end = next((i for i in range(start, len(args)) if args[i] in HELPER_KEYWORDS), len(args))
                    links += [(user, lib) for lib in args[start:end]]
            if command == "target_link_libraries" and args and library_home.get(args[0]) == rel:
                links = [(rel, lib) for lib in args[1:] if lib not in LINK_KEYWORDS]
            for user, lib in links:
                home = library_home.get(lib)
                why = home and fault(user, home)
                if why:
                    faults.append("%s:%d: links %s of %s (%s)" % (rel, number, lib, why, os.path.dirname(home)))
            text = " ".join(args)
            paths = [os.path.join(folder if m.group(1).startswith("CMAKE_CURRENT") else "", m.group(2))
                     for m in CMAKE_DIR_RE.finditer(text)]
            paths += [os.path.join(folder, m.group(1)) for m in CMAKE_RELATIVE_RE.finditer(text)]
            for path in paths:
                path = os.path.normpath(path.split("*")[0] or ".")
                if path.startswith(".."):
                    continue
                # A folder is judged as a file in it, so that a tests/ or fuzz/ folder counts as one.
                member = os.path.join(path, "x") if os.path.isdir(os.path.join(top, path)) else path
                if (test_folder_of(member) or "").startswith(folder + "/"):
                    continue  # the folder's own tests, fuzz targets and their data
                why = fault(rel, member)
                if why:
                    faults.append("%s:%d: names a file of %s (%s)" % (rel, number, why, path))
    return faults


def main():
    top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    files = list(source_files(top))
    faults = include_faults(top, files) + extern_faults(top, files) + cmake_faults(top)
    for line in faults:
        print(line)
    if faults:
        print("layering check: %d use(s) point up" % len(faults), file=sys.stderr)
        return 1
    print("layering check: %d files, no include, extern declaration or CMake target points up" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
