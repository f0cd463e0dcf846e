#!/usr/bin/python3
"""The reference written by hand, checked against what it describes.

check_reference.py SOURCE_DIR BUILD_DIR

Fails (exit 1, each finding on a line) when
- a manual page writes an operation's or a function's parameters other
  than its header declares them (names and order; a page may leave out
  the types, and "..." stands for the parameters before the ones named),
- a page, a README or a header names an Mv_* operation or an mvSim*
  function that no header declares,
- a header, a page or a README gives pkg-config a module the build does
  not make,
- a file of examples/c/ is missing from the README's table of examples,
- CONTRIBUTING.md's tree names a folder that is not there, leaves out a
  folder of the tree, or names a file its folder does not hold.
"""

import glob
import os
import re
import subprocess
import sys

HEADERS = ["driver/morvik_vez01.h", "driver/morvik_vez01_sim.h"]
PAGES = {
    "data/man/morvik_vez01.3": ["driver/morvik_vez01.h"],
    "data/man/morvik_vez01_sim.3": HEADERS,
}
READMES = ["README.md", "simcard/README.md"]


def read(source, path):
    with open(os.path.join(source, path), encoding="utf-8") as file:
        return file.read()


def parameter_name(part):
    """The name of one parameter as a declaration or a page writes it."""
    words = re.findall(r"[A-Za-z_]\w*", part)
    return words[-1] if words else part.strip()


def declarations(source, headers):
    """Every MV_API function of the headers: name -> parameter names."""
    found = {}
    pattern = re.compile(r"MV_API\s+[\w\s\*]+?\b((?:Mv|mvSim)\w*)\s*\(([^)]*)\)")
    for header in headers:
        text = re.sub(r"/\*.*?\*/", "", read(source, header), flags=re.S)
        for match in pattern.finditer(text):
            parts = [p for p in match.group(2).split(",") if p.strip()]
            names = [parameter_name(p) for p in parts]
            found[match.group(1)] = [] if names == ["void"] else names
    return found


def page_signatures(text):
    """(name, [parameter names] or None, line) of each signature a page
    writes as .BI name( "a, b" ) or .BI name( a )."""
    signature = re.compile(r'\b((?:Mv|mvSim)\w*)\(\s*(?:"([^"]*)"|(\w+))?\s*\)')
    for number, line in enumerate(text.splitlines(), 1):
        if not line.startswith((".BI", ".BR", ".B ")):
            continue
        for match in signature.finditer(line):
            given = match.group(2) if match.group(2) is not None else match.group(3)
            if given is None:
                yield match.group(1), None, number
            else:
                parts = [p.strip() for p in given.split(",") if p.strip()]
                yield match.group(1), parts, number


def check_pages(source, problems):
    for page, headers in PAGES.items():
        declared = declarations(source, headers)
        for name, parts, line in page_signatures(read(source, page)):
            if name not in declared:
                problems.append(f"{page}:{line}: {name} is declared in no header")
                continue
            if parts is None:
                continue
            wanted = declared[name]
            if parts and parts[0] == "...":
                names = [parameter_name(p) for p in parts[1:]]
                fits = names == wanted[len(wanted) - len(names):]
            else:
                names = [parameter_name(p) for p in parts]
                fits = names == wanted
            if not fits:
                problems.append(
                    f"{page}:{line}: {name}({', '.join(names)}) but the header "
                    f"declares {name}({', '.join(wanted)})")


def check_names(source, problems):
    declared = declarations(source, HEADERS)
    for path in list(PAGES) + READMES + HEADERS:
        for number, line in enumerate(read(source, path).splitlines(), 1):
            # A name followed by "*" stands for a family (mvSimAdvance*).
            for name in re.findall(r"\b(Mv_[A-Za-z]\w*|mvSim[A-Z]\w*)(?![\w*])", line):
                base = name[:-3] if name.endswith("_fn") else name
                if base not in declared:
                    problems.append(f"{path}:{number}: {name} is declared in no header")


def check_pkg_config(source, build, problems):
    built = {os.path.basename(p)[:-3] for p in glob.glob(os.path.join(build, "*.pc"))}
    if not built:
        problems.append(f"{build}: the build makes no pkg-config module")
    call = re.compile(r"pkg-config((?:\s+(?:\\-|-)(?:\\-|-)[a-z-]+)+)\s+([\w.+-]+)")
    for path in HEADERS + list(PAGES) + READMES:
        for number, line in enumerate(read(source, path).splitlines(), 1):
            for match in call.finditer(line):
                if match.group(2) not in built:
                    problems.append(
                        f"{path}:{number}: pkg-config module {match.group(2)} is "
                        f"not built (the build makes {', '.join(sorted(built))})")


def check_examples(source, problems):
    readme = read(source, "README.md")
    for path in sorted(glob.glob(os.path.join(source, "examples/c/*.[ch]"))):
        name = os.path.basename(path)
        if f"(examples/c/{name})" not in readme:
            problems.append(f"README.md: examples/c/{name} is not in the table of examples")


def expand(word):
    """a.{h,cpp} -> a.h, a.cpp"""
    match = re.search(r"\{([^}]*)\}", word)
    if not match:
        return [word]
    return [word[:match.start()] + choice + word[match.end():]
            for choice in match.group(1).split(",")]


def tree_entries(text):
    """(folders, description) of each entry of CONTRIBUTING.md's tree."""
    block = text.split("## The tree", 1)[1].split("```")[1]
    entries = []
    for line in block.strip("\n").splitlines():
        entry = re.match(r"((?:[\w.-]+/)(?:,\s*[\w.-]+/)*)\s*(.*)", line)
        if entry and not line.startswith(" "):
            folders = re.findall(r"([\w.-]+)/", entry.group(1))
            entries.append([folders, entry.group(2)])
        elif entries:
            entries[-1][1] += " " + line.strip()
    return entries


def tracked_files(source):
    """The tree's files: git's list, or outside a clone every file but the
    build's."""
    listing = subprocess.run(["git", "-C", source, "ls-files"], capture_output=True,
                             text=True, check=False)
    if listing.returncode == 0:
        return listing.stdout.split()
    files = []
    for folder, subfolders, names in os.walk(source):
        subfolders[:] = [d for d in subfolders if not d.startswith(".") and d != "build"]
        files += [os.path.relpath(os.path.join(folder, n), source) for n in names]
    return files


def check_tree(source, problems):
    tracked = tracked_files(source)
    folders = {path.split("/")[0] for path in tracked if "/" in path}
    folders = {f for f in folders if not f.startswith(".")}
    listed = set()
    for names, description in tree_entries(read(source, "CONTRIBUTING.md")):
        listed.update(names)
        files = [p for p in tracked if p.split("/")[0] in names]
        for word in re.findall(r"[\w{},*]+\.(?:h|cpp|ui|py|cmake|toml|md)\b", description):
            for wanted in expand(word):
                pattern = re.compile("^" + re.escape(wanted).replace(r"\*", "[^/]*") + "$")
                if not any(pattern.match(os.path.basename(p)) for p in files):
                    problems.append(
                        f"CONTRIBUTING.md: {'/, '.join(names)}/ holds no {wanted}")
    for name in sorted(listed - folders):
        problems.append(f"CONTRIBUTING.md: the tree names {name}/, which is not there")
    for name in sorted(folders - listed):
        problems.append(f"CONTRIBUTING.md: the tree leaves out {name}/")


def main():
    source, build = sys.argv[1], sys.argv[2]
    problems = []
    check_pages(source, problems)
    check_names(source, problems)
    check_pkg_config(source, build, problems)
    check_examples(source, problems)
    check_tree(source, problems)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("the reference matches the headers, the build and the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
