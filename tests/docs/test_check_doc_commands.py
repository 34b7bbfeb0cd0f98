"""scripts/check-doc-commands.py on small trees written here: the exact
error of each kind of fault (a link to nothing, an anchor to no heading, a
block without its mark, a block that fails, prints other than its output
block, or outlives its deadline), and a tree whose blocks all work: the
exports, the folder and the files of one block reach the next, CI blocks
run only with --all, the README's run in the tree itself."""

import os
import subprocess
import sys
import textwrap

import pytest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-doc-commands.py")

GOOD_README = """\
# Project

A [guide](docs/host-guide.md), its [second heading](docs/host-guide.md#a-heading-twice-1),
[the same file](#quick-start), a [folder](docs/) and [a site](https://example.org/x#y).

## Quick start

<!-- run -->
```sh
test -f README.md && echo "in the tree"
```

<!-- output -->
```
in the tree
```

<!-- run in CI: it takes long -->
```sh
echo ran > "$HOME/ci-ran"
```

<!-- not run: shown only -->
```sh
exit 3
```

## Another section

```sh
exit 4
```
"""

GOOD_GUIDE = """\
# Guide

## A heading twice

## A heading twice

Links inside code are not links: `[x](nowhere.md)`.

<!-- not run: a link in a block is no link -->
```text
[y](nowhere-either.md)
```

<!-- file: hello.txt -->
```text
hello
```

<!-- run -->
```sh
export GREETING="$(cat hello.txt)"
mkdir -p sub && cd sub
```

<!-- run -->
```sh
echo "$GREETING from $(basename "$PWD")"
test -L ../build/release
```

<!-- output -->
```
hello from sub
```
"""


def tree(tmp_path, readme=GOOD_README, guide=GOOD_GUIDE, others=None):
    root = tmp_path / "root"
    (root / "docs").mkdir(parents=True)
    (root / "README.md").write_text(readme)
    (root / "docs" / "host-guide.md").write_text(guide)
    for name, text in (others or {}).items():
        (root / name).write_text(text)
    build = tmp_path / "build"
    build.mkdir()
    (build / "CMakeCache.txt").write_text("")
    return root, build


def check(root, build, *args):
    return subprocess.run([sys.executable, SCRIPT, "--root", str(root), "--build", str(build),
                           "--work", str(root.parent / "work"), *args],
                          capture_output=True, text=True, timeout=120)


def test_a_tree_whose_links_and_blocks_work_passes(tmp_path):
    root, build = tree(tmp_path)
    out = check(root, build)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == [
        "links and block marks: ok",
        "README.md:9: running",
        "README.md: 1 blocks ran",
        "docs/host-guide.md:20: running",
        "docs/host-guide.md:26: running",
        "docs/host-guide.md: 2 blocks ran",
    ]
    # Without --all the CI block did not run; the scratch folder is gone.
    assert not (tmp_path / "work").exists()


def test_ci_blocks_run_with_all(tmp_path):
    root, build = tree(tmp_path)
    out = check(root, build, "--all", "--keep", "README.md")
    assert out.returncode == 0, out.stderr
    assert "README.md: 2 blocks ran" in out.stdout
    assert (tmp_path / "work" / "README.md" / "home" / "ci-ran").read_text() == "ran\n"


BROKEN = [
    # (what is broken, README text, guide text, the error)
    ("a link to no file", GOOD_README.replace("(docs/)", "(docs/nothing.md)"), GOOD_GUIDE,
     "README.md:4: the link docs/nothing.md points at no file"),
    ("an anchor to no heading", GOOD_README.replace("#a-heading-twice-1", "#a-heading-twice-2"), GOOD_GUIDE,
     "README.md:3: the link docs/host-guide.md#a-heading-twice-2 names no heading of docs/host-guide.md"),
    ("an anchor into the same file", GOOD_README.replace("(#quick-start)", "(#quick-stop)"), GOOD_GUIDE,
     "README.md:4: the link #quick-stop names no heading of README.md"),
    ("a block without its mark", GOOD_README.replace("<!-- not run: shown only -->\n", ""), GOOD_GUIDE,
     "README.md:23: a block without <!-- run -->, <!-- run in CI: … -->, <!-- not run: REASON -->, "
     "<!-- output --> or <!-- file: NAME --> before it"),
    ("a not-run mark without its reason", GOOD_README.replace("not run: shown only", "not run:"), GOOD_GUIDE,
     "README.md:24: a block without <!-- run -->, <!-- run in CI: … -->, <!-- not run: REASON -->, "
     "<!-- output --> or <!-- file: NAME --> before it"),
    ("a run mark on a block that is no shell's", GOOD_README, GOOD_GUIDE.replace("<!-- file: hello.txt -->", "<!-- run -->"),
     "docs/host-guide.md:15: a block marked to run is not a shell block (```sh)"),
]


@pytest.mark.parametrize("what,readme,guide,error", BROKEN, ids=[b[0] for b in BROKEN])
def test_each_fault_of_the_text_is_reported_exactly(tmp_path, what, readme, guide, error):
    root, build = tree(tmp_path, readme, guide)
    for args in (["--links-only"], []):
        out = check(root, build, *args)
        assert out.returncode == 1, (what, out.stdout)
        assert out.stderr.splitlines() == [error], what


def test_a_block_that_fails_names_its_line_its_output_and_its_exit_code(tmp_path):
    root, build = tree(tmp_path, guide=GOOD_GUIDE.replace('mkdir -p sub && cd sub', 'echo before; echo oops >&2; false'))
    out = check(root, build)
    assert out.returncode == 1
    assert out.stderr.startswith("docs/host-guide.md:20: the block failed with exit code 1; its output:\n"
                                 "before\n\nits standard error:\noops\n")
    assert "(the scratch folder is %s)" % (tmp_path / "work") in out.stderr
    # The README's blocks ran before; nothing after the failure did.
    assert "docs/host-guide.md:26: running" not in out.stdout


def test_output_other_than_the_output_block_fails(tmp_path):
    root, build = tree(tmp_path, guide=GOOD_GUIDE.replace("hello from sub\n```", "hello from elsewhere\n```"))
    out = check(root, build)
    assert out.returncode == 1
    assert out.stderr.startswith("docs/host-guide.md:32: the block before it printed\nhello from sub\n\n"
                                 "instead of\nhello from elsewhere\n")


def test_a_block_past_its_deadline_is_stopped_and_named(tmp_path):
    # The block leaves a child behind: the check stops the block's whole
    # session, the child too.
    pidfile = tmp_path / "child.pid"
    guide = GOOD_GUIDE.replace('mkdir -p sub && cd sub', '(echo $BASHPID > %s; exec sleep 600) &\nwait' % pidfile)
    root, build = tree(tmp_path, guide=guide)
    child = None
    try:
        out = check(root, build, "--timeout", "1")
        child = int(pidfile.read_text())
        assert out.returncode == 1
        assert out.stderr.startswith("docs/host-guide.md:20: the block was still running after 1 s (the deadline); "
                                     "it was stopped\n")
        assert not alive(child), "the block's child %d outlived the check" % child
    finally:
        if child and alive(child):
            os.kill(child, 9)


def alive(pid):
    """Whether pid runs (a zombie waiting for init to reap it does not)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def test_usage_errors_exit_2(tmp_path):
    root, build = tree(tmp_path)
    out = check(root, build, "docs/other.md")
    assert out.returncode == 2
    assert out.stderr == ("check-doc-commands: docs/other.md is not a file whose commands are checked "
                          "(README.md, docs/host-guide.md)\n")
    out = check(root, tmp_path / "nowhere")
    assert out.returncode == 2
    assert out.stderr == "check-doc-commands: %s is no build folder (--build)\n" % (tmp_path / "nowhere")
