#!/usr/bin/env python3
"""Checks that the documentation's links resolve and its commands work.

  scripts/check-doc-commands.py [--all] [--build DIR] [--work DIR] [--keep] [--timeout S] [FILE...]
  scripts/check-doc-commands.py --links-only
  (either with --root DIR: the tree to check, this script's own by default)
  scripts/check-doc-commands.py --help

Links: every relative link and image of README.md and docs/*.md points at a
file or folder that exists and, with an #anchor, at a heading of the file it
names (the anchor as GitHub makes it from the heading's text).

Commands: every fenced block of the README's "Quick start" and of
docs/host-guide.md carries, on the lines just before it, a comment that
says what becomes of it:

  <!-- run -->                 run with bash -euo pipefail
  <!-- run in CI: WHY -->      run only with --all (it builds a preset of its own)
  <!-- not run: REASON -->     shown only, for the reason given
  <!-- output -->              what the run block before it prints on standard
                               output, exactly
  <!-- file: NAME -->          written to NAME in the scratch folder
  <!-- example: NAME -->       the same (a block a test compares with a file)

A block without one fails the check. The blocks of a file run in order in
one scratch folder (the README's in the source tree), with HOME in that
folder; the variables a block exports and the folder it ends in carry over
to the next block; build/release in the scratch folder is the build given
with --build (default build/debug). FILE limits the run to those files
(README.md, docs/host-guide.md). A block that fails, or prints other than
its output block, stops the check with FILE:LINE, what it printed and its
exit code. Each block runs under a deadline (--timeout seconds, 600 by
default; a CI block 3600), past which it is stopped and the check fails
naming it.

Exit codes: 0 all good, 1 a link or a block failed, 2 a usage error.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECKED = {"README.md": "Quick start", "docs/host-guide.md": None}
FENCE = re.compile(r"^(```+|~~~+)\s*([\w+-]*)")
COMMENT = re.compile(r"^<!--\s*(.*?)\s*-->$")
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
SHELLS = {"sh", "bash", "shell"}


class Failure(Exception):
    pass


def doc_files():
    files = ["README.md"]
    files += sorted("docs/" + f for f in os.listdir(os.path.join(ROOT, "docs")) if f.endswith(".md"))
    return files


def read_lines(rel):
    with open(os.path.join(ROOT, rel), encoding="utf-8") as f:
        return f.read().split("\n")


def closes(line, fence):
    return line.startswith(fence) and line.strip().strip(fence[0]) == ""


def outside_code(lines):
    """(line number, text) of every line outside fenced blocks, inline code kept."""
    fence = None
    for number, line in enumerate(lines, 1):
        m = FENCE.match(line)
        if fence is None and m:
            fence = m.group(1)
            continue
        if fence is not None:
            if closes(line, fence):
                fence = None
            continue
        yield number, line


def without_code(line):
    return re.sub(r"`[^`]*`", "", line)


def slug(text):
    """The anchor GitHub gives a heading: lower case, punctuation dropped, blanks to hyphens."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.replace("`", "").strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(rel):
    """The anchors of every heading of rel, a repeated one numbered as GitHub numbers it."""
    seen = {}
    result = set()
    for _, line in outside_code(read_lines(rel)):
        h = HEADING.match(line)
        if not h:
            continue
        base = slug(h.group(2))
        n = seen.get(base, 0)
        seen[base] = n + 1
        result.add(base if n == 0 else "%s-%d" % (base, n))
    return result


def check_links():
    errors = []
    cache = {}
    for rel in doc_files():
        for number, line in outside_code(read_lines(rel)):
            for m in LINK.finditer(without_code(line)):
                target = m.group(1)
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # a URL of another site
                path, _, anchor = target.partition("#")
                if path:
                    full = os.path.normpath(os.path.join(ROOT, os.path.dirname(rel), path))
                    if not os.path.exists(full):
                        errors.append("%s:%d: the link %s points at no file" % (rel, number, target))
                        continue
                    linked = os.path.relpath(full, ROOT)
                else:
                    linked = rel
                if anchor:
                    if not linked.endswith(".md") or not os.path.isfile(os.path.join(ROOT, linked)):
                        errors.append("%s:%d: the link %s has an anchor into a file that is not a guide" %
                                      (rel, number, target))
                        continue
                    if linked not in cache:
                        cache[linked] = anchors(linked)
                    if anchor not in cache[linked]:
                        errors.append("%s:%d: the link %s names no heading of %s" % (rel, number, target, linked))
    return errors


class Block:
    def __init__(self, rel, line, lang, text, mark, value):
        self.rel, self.line, self.lang, self.text, self.mark, self.value = rel, line, lang, text, mark, value

    def where(self):
        return "%s:%d" % (self.rel, self.line)


def blocks(rel, section):
    """The fenced blocks of rel (of its section, when given), each with its mark."""
    lines = read_lines(rel)
    result = []
    errors = []
    inside = section is None
    i = 0
    while i < len(lines):
        line = lines[i]
        h = HEADING.match(line)
        if section is not None and h:
            inside = h.group(2) == section if len(h.group(1)) <= 2 else inside
        m = FENCE.match(line)
        if not m:
            i += 1
            continue
        fence = m.group(1)
        end = i + 1
        while end < len(lines) and not closes(lines[end], fence):
            end += 1
        if end == len(lines):
            errors.append("%s:%d: a fenced block that never ends" % (rel, i + 1))
            break
        if inside:
            marks = []
            j = i - 1
            while j >= 0 and COMMENT.match(lines[j]):
                marks.append(COMMENT.match(lines[j]).group(1))
                j -= 1
            mark, value = None, None
            for text in marks:
                if text == "run":
                    mark = "run"
                elif text == "run in CI" or text.startswith("run in CI:"):
                    mark = "ci"
                elif text.startswith("not run:") and text[len("not run:"):].strip():
                    mark = "skip"
                elif text == "output":
                    mark = "output"
                elif re.match(r"^(file|example): [\w.-]+$", text):
                    mark, value = "file", text.split(": ", 1)[1]
                if mark:
                    break
            block = Block(rel, i + 1, m.group(2), "\n".join(lines[i + 1:end]) + "\n", mark, value)
            if mark is None:
                errors.append("%s: a block without <!-- run -->, <!-- run in CI: … -->, <!-- not run: REASON -->, "
                              "<!-- output --> or <!-- file: NAME --> before it" % block.where())
            elif mark in ("run", "ci") and block.lang not in SHELLS:
                errors.append("%s: a block marked to run is not a shell block (```sh)" % block.where())
            elif mark == "output" and not (result and result[-1].mark in ("run", "ci")):
                errors.append("%s: an output block that follows no run block" % block.where())
            result.append(block)
        i = end + 1
    return result, errors


def run_block(block, state, timeout):
    """Runs one block in state's folder and environment; returns its standard output."""
    script = os.path.join(state["work"], ".block.sh")
    with open(script, "w", encoding="utf-8") as f:
        f.write("set -euo pipefail\n")
        f.write("source %s\n" % shq(state["env"]))
        f.write("cd %s\n" % shq(state["cwd"]))
        f.write(block.text)
        f.write("\nexport -p > %s\npwd > %s\n" % (shq(state["env"] + ".new"), shq(state["cwd_file"])))
    proc = subprocess.Popen(["bash", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=state["base_env"], start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("%s: the block was still running after %d s (the deadline); it was stopped" %
                      (block.where(), timeout)) from None
    finally:
        # Stops the block and whatever it left running in its session, on
        # every path (a deadline, an interrupt, a block that started a server).
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
    text = out.decode("utf-8", "replace")
    if proc.returncode != 0:
        raise Failure("%s: the block failed with exit code %d; its output:\n%s\nits standard error:\n%s" %
                      (block.where(), proc.returncode, text, err.decode("utf-8", "replace")))
    os.replace(state["env"] + ".new", state["env"])
    with open(state["cwd_file"], encoding="utf-8") as f:
        state["cwd"] = f.read().strip()
    return text


def shq(text):
    return "'" + text.replace("'", "'\\''") + "'"


def run_file(rel, section, args, work):
    found, errors = blocks(rel, section)
    if errors:
        raise Failure("\n".join(errors))
    scratch = os.path.join(work, rel.replace("/", "_"))
    os.makedirs(os.path.join(scratch, "home"), exist_ok=True)
    os.makedirs(os.path.join(scratch, "build"), exist_ok=True)
    release = os.path.join(scratch, "build", "release")
    if not os.path.lexists(release):
        os.symlink(os.path.abspath(args.build), release)
    base_env = dict(os.environ, HOME=os.path.join(scratch, "home"))
    state = {
        "work": scratch,
        "env": os.path.join(scratch, ".env"),
        "cwd_file": os.path.join(scratch, ".cwd"),
        "cwd": ROOT if rel == "README.md" else scratch,
        "base_env": base_env,
    }
    open(state["env"], "w").close()
    last = None
    ran = 0
    for block in found:
        if block.mark == "file":
            with open(os.path.join(scratch, block.value), "w", encoding="utf-8") as f:
                f.write(block.text)
        elif block.mark == "run" or (block.mark == "ci" and args.all):
            print("%s: running" % block.where(), flush=True)
            last = run_block(block, state, args.timeout if block.mark == "run" else max(args.timeout, 3600))
            ran += 1
        elif block.mark == "output":
            if last is None:
                continue  # its run block is a CI one, not run here
            if last != block.text:
                raise Failure("%s: the block before it printed\n%s\ninstead of\n%s" % (block.where(), last, block.text))
            last = None
        else:
            last = None
    return ran


def main():
    parser = argparse.ArgumentParser(add_help=False, usage=__doc__.split("\n\n")[1])
    parser.add_argument("--links-only", action="store_true")
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--build")
    parser.add_argument("--work")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--root")
    parser.add_argument("--help", "-h", action="store_true")
    parser.add_argument("files", nargs="*")
    try:
        args = parser.parse_args()
    except SystemExit:
        return 2
    if args.help:
        print(__doc__.strip())
        return 0
    global ROOT
    if args.root:
        ROOT = os.path.abspath(args.root)
    if not args.build:
        args.build = os.path.join(ROOT, "build", "debug")
    for rel in args.files:
        if rel not in CHECKED:
            print("check-doc-commands: %s is not a file whose commands are checked (%s)" %
                  (rel, ", ".join(CHECKED)), file=sys.stderr)
            return 2
    errors = check_links()
    for rel, section in CHECKED.items():
        errors += blocks(rel, section)[1]
    if errors:
        print("\n".join(errors), file=sys.stderr)
        return 1
    print("links and block marks: ok")
    if args.links_only:
        return 0
    if not os.path.isfile(os.path.join(args.build, "CMakeCache.txt")):
        print("check-doc-commands: %s is no build folder (--build)" % args.build, file=sys.stderr)
        return 2
    work = args.work or tempfile.mkdtemp(prefix="doc-commands-")
    if args.work:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    try:
        for rel in args.files or list(CHECKED):
            ran = run_file(rel, CHECKED[rel], args, work)
            print("%s: %d blocks ran" % (rel, ran))
    except Failure as failure:
        print(failure, file=sys.stderr)
        print("(the scratch folder is %s)" % work, file=sys.stderr)
        return 1
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
