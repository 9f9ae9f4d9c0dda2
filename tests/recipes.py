#!/usr/bin/python3
"""Runs the command blocks of Markdown pages as a user would paste them.

  recipes.py [--prefix P] [--build B] [--keep] PAGE.md...

A command block is a fenced block marked sh (```sh). Its commands run with
bash (-e, -u, pipefail), the blocks of one page one after the other in one
shell; then the page's fenced python blocks, as one script of Debian's
/usr/bin/python3 (with build/python on PYTHONPATH where that was built). Both
run in a scratch folder that holds a copy of the samples (examples/) and
links to the source tree's tools/ and bench/ and to the build folder (build/),
with HOME set to the scratch folder and standard input empty. The installed
programs are taken from PATH, with P/bin in front of it when --prefix is
given.

A block whose first line is a comment beginning "# not run by the tests:"
(which says why) is skipped. Every other block of a page is text: an indented
block that begins with a command is refused, so that a recipe cannot slip out
of the test by its form (the README's two set-up commands, which CI runs, are
the exception).

Prints one line per page; exit status 0 when every block ran, 1 otherwise,
2 on bad arguments.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = "# not run by the tests:"
SETUP = "S=$(command -v sudo);"
# First words that make an indented block a command.
COMMANDS = re.compile(r"^([A-Z_]+=\S*\s+)*(\.\./)*((build|tools|bench|examples)/\S*|gprnpv|gprnpv_ref|gprgen|"
                      r"gprcheck|gprmerge|gprplot|gprsummary|cd|mkdir|cp|ln|rm|parallel|sbatch|squeue|cat|cmake|"
                      r"ctest|cpack|apt-get|sudo|bash|export|man|/usr/bin/python3|python3)(\s|$)")
TIMEOUT = 900


def blocks(text):
    """The page's fenced sh blocks as (line, text, run), and the lines of
    indented blocks that begin with a command."""
    found, stray = [], []
    lines = text.split("\n")
    i = 0
    previous = ""
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^(\s*)(```+|~~~+)\s*(\S*)", line)
        if fence:
            mark, lang = fence.group(2), fence.group(3)
            start = i + 1
            i += 1
            body = []
            while i < len(lines) and not lines[i].lstrip().startswith(mark):
                body.append(lines[i])
                i += 1
            if lang in ("sh", "python"):
                first = next((b.strip() for b in body if b.strip()), "")
                found.append((lang, start + 1, "\n".join(body), not first.startswith(SKIP)))
            i += 1
            previous = ""
            continue
        if line.startswith("    ") and previous.strip() == "":
            first = line.strip()
            if COMMANDS.match(first) and not first.startswith(SETUP):
                stray.append(i + 1)
            while i < len(lines) and (lines[i].startswith("    ") or lines[i].strip() == ""):
                i += 1
            previous = lines[i - 1] if i > 0 else ""
            continue
        previous = line
        i += 1
    return found, stray


def scratch(source, build):
    folder = tempfile.mkdtemp(prefix="gprrecipes.")
    shutil.copytree(os.path.join(source, "examples"), os.path.join(folder, "examples"), symlinks=True)
    for name in ("tools", "bench"):
        os.symlink(os.path.join(source, name), os.path.join(folder, name))
    if build:
        os.symlink(os.path.abspath(build), os.path.join(folder, "build"))
    return folder


def runpage(page, source, prefix, build, keep):
    with open(page, encoding="utf-8") as f:
        found, stray = blocks(f.read())
    name = os.path.relpath(page, source)
    if stray:
        print(f"{name}: a command in an indented block at line {', '.join(map(str, stray))}: "
              f"fence it as ```sh (a block that cannot run begins with \"{SKIP} why\")")
        return False
    run = [(lang, line, text) for lang, line, text, torun in found if torun]
    skipped = len(found) - len(run)
    if not run:
        print(f"{name}: no command block ({skipped} not run)")
        return True
    folder = scratch(source, build)
    shell = ["set -euo pipefail"]
    python = []
    for lang, line, text in run:
        if lang == "sh":
            shell.append(f"echo '== {name}, line {line}' >&2")
            shell.append(text)
        else:
            python.append(f"print('== {name}, line {line}', flush=True)")
            python.append(text)
    env = dict(os.environ)
    env["HOME"] = folder
    if prefix:
        env["PATH"] = os.path.join(os.path.abspath(prefix), "bin") + os.pathsep + env.get("PATH", "")
    if build and os.path.isdir(os.path.join(build, "python")):
        env["PYTHONPATH"] = os.path.join(os.path.abspath(build), "python")
    log = os.path.join(folder, "recipes.log")
    status = 0
    with open(log, "w") as out, open(os.devnull) as nothing:
        for command, script in ((["bash", "-c"], shell), (["/usr/bin/python3", "-c"], python)):
            if status != 0 or len(script) <= 1 and command[0] == "bash" or not script:
                continue
            try:
                status = subprocess.run(command + ["\n".join(script)], cwd=folder, env=env, stdin=nothing,
                                        stdout=out, stderr=subprocess.STDOUT, timeout=TIMEOUT).returncode
            except subprocess.TimeoutExpired:
                status = -1
    with open(log, encoding="utf-8", errors="replace") as f:
        output = f.read()
    if status != 0:
        tail = "\n".join(output.rstrip("\n").split("\n")[-25:])
        print(f"{name}: a block failed (status {status}); the last lines:\n{tail}")
    else:
        print(f"{name}: {len(run)} command blocks ran ({skipped} not run)")
    if keep:
        print(f"{name}: kept {folder}")
    else:
        shutil.rmtree(folder, ignore_errors=True)
    return status == 0


def main(argv):
    prefix = build = None
    keep = False
    pages = []
    args = argv[1:]
    i = 0
    while i < len(args):
        a = args[i]
        if a in ("-h", "--help"):
            print(__doc__.strip())
            return 0
        if a in ("--prefix", "--build"):
            if i + 1 >= len(args):
                print(f"recipes.py: {a} needs a value", file=sys.stderr)
                return 2
            if a == "--prefix":
                prefix = args[i + 1]
            else:
                build = args[i + 1]
            i += 2
            continue
        if a == "--keep":
            keep = True
        elif a.startswith("-"):
            print(f"recipes.py: unknown option '{a}'", file=sys.stderr)
            return 2
        else:
            pages.append(a)
        i += 1
    if not pages:
        print("recipes.py: name the pages", file=sys.stderr)
        return 2
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ok = True
    for page in pages:
        ok = runpage(os.path.abspath(page), source, prefix, build, keep) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
