"""scripts/check-layers.py on small trees made here: each rule catches its
fault with the exact line reported, a clean tree passes, a bad declaration
is refused, and the generated page is rewritten and found stale."""

import os
import subprocess
import sys
import textwrap

import pytest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")

LAYERS = """\
skip = ["build"]
generated = ["mod/Version.h"]

[[search]]
under = "mod"
dirs = ["mod"]

[[search]]
under = "tests"
dirs = ["tests", "mod", "tools"]

[[folder]]
path = ""
layers = ["base", "mod", "tools", "tests"]

[[folder]]
path = "mod"
name = "module"
layers = ["wire", "frame", ["account", "lists"]]
root = "Entry.cpp"

[[folder]]
path = "tools/sim"
layers = ["include", "serve"]
root = "main.cpp"

[[library]]
name = "base"
path = "base"
public = ["base/include"]

[[library]]
name = "wirelib"
path = "mod/wire"
public = ["mod/wire/include"]

[[library]]
name = "core"
path = "mod"
public = []
open_to = ["tests"]

[[library]]
name = "simlib"
path = "tools/sim"
public = ["tools/sim/include"]

[describe]
"mod" = "the module."
"mod/frame" = "the dispatchers."
"""

# Every include here keeps to the layers.
CLEAN = {
    "base/include/base/B.h": "#pragma once\n",
    "base/src/Impl.h": '#include "base/B.h"\n',
    "base/src/Impl.cpp": '#include "Impl.h"\n#include "base/B.h"\n',
    "mod/Root.h": '#include "frame/Frame.h"\n',
    "mod/Entry.cpp": '#include "Root.h"\n#include "account/Acc.h"\n#include "mod/Version.h"\n',
    "mod/wire/Wire.h": '#include "wire/W.h"\n',
    "mod/wire/include/wire/W.h": '#include "base/B.h"\n',
    "mod/frame/Frame.h": '#include "wire/W.h"\n#include "base/B.h"\n',
    "mod/frame/Frame.cpp": '#include "Frame.h"\n#include "../wire/include/wire/W.h"\n',
    "mod/account/Acc.h": '#include "frame/Frame.h"\n',
    "mod/lists/List.h": '#include "frame/Frame.h"\n#include "wire/W.h"\n',
    "tools/sim/include/sim/Api.h": '#include "wire/W.h"\n',
    "tools/sim/Sim.h": '#include "sim/Api.h"\n',
    "tools/sim/main.cpp": '#include "Sim.h"\n#include "serve/Serve.h"\n',
    "tools/sim/serve/Serve.h": '#include "sim/Api.h"\n',
    # The tests may reach the module's core (open to them), and their own
    # wire/Wire.h comes before the module's in the search.
    "tests/wire/Wire.h": "#pragma once\n",
    "tests/T.cpp": '#include "frame/Frame.h"\n#include "wire/Wire.h"\n#include "sim/Api.h"\n',
    # Never read: a build tree.
    "build/Gen.cpp": '#include "Nowhere.h"\n#include "../mod/Root.h"\n',
}


def make_tree(root, files, layers=LAYERS):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
    with open(os.path.join(root, "layers.toml"), "w", encoding="utf-8") as handle:
        handle.write(layers)


def run(root, *args):
    result = subprocess.run(
        [sys.executable, SCRIPT, "--root", str(root), "--layers", os.path.join(root, "layers.toml"), *args],
        capture_output=True,
        text=True,
        timeout=60,
    )
    return result.returncode, result.stdout, result.stderr


def test_clean_tree_passes(tmp_path):
    make_tree(tmp_path, CLEAN)
    code, out, err = run(tmp_path)
    assert (code, out, err) == (0, "check-layers: every include keeps to the layers\n", "")


# Each case: files added to (or replacing in) the clean tree, files removed,
# and the one line reported.
FAULTS = {
    "runs back up": (
        {"mod/frame/Bad.cpp": '// the frame\n\n#include "Root.h"\n'},
        [],
        "mod/frame/Bad.cpp:3: includes Root.h: runs back up from frame to the module root",
    ),
    "runs back up from serve": (
        {"tools/sim/serve/Bad.cpp": '#include "../Sim.h"\n'},
        [],
        "tools/sim/serve/Bad.cpp:1: includes ../Sim.h: runs back up from serve to the tools/sim root",
    ),
    "reaches up inside the module": (
        {"mod/frame/Bad.cpp": '#include "Frame.h"\n#include "account/Acc.h"\n'},
        [],
        "mod/frame/Bad.cpp:2: includes account/Acc.h: reaches up from frame to account, above it in the module",
    ),
    "reaches up at the top": (
        {"base/src/Bad.cpp": '#include "../../mod/wire/include/wire/W.h"\n'},
        [],
        "base/src/Bad.cpp:1: includes ../../mod/wire/include/wire/W.h: reaches up from base to mod, above it in the repository",
    ),
    "peers": (
        {"mod/lists/Bad.cpp": '#include "account/Acc.h"\n'},
        [],
        "mod/lists/Bad.cpp:1: includes account/Acc.h: peer lists includes peer account",
    ),
    "private header of another library": (
        {"mod/frame/Bad.cpp": '#include "../../base/src/Impl.h"\n'},
        [],
        "mod/frame/Bad.cpp:1: includes ../../base/src/Impl.h: reaches the private header of base",
    ),
    "private header of a nested library": (
        {"mod/frame/Bad.cpp": '#include "wire/Wire.h"\n'},
        [],
        "mod/frame/Bad.cpp:1: includes wire/Wire.h: reaches the private header of wirelib",
    ),
    "tests into a tool's private header": (
        {"tests/Bad.cpp": '#include "sim/Sim.h"\n'},
        [],
        "tests/Bad.cpp:1: includes sim/Sim.h: reaches the private header of simlib",
    ),
    "tests' own folder first, then the module": (
        {},
        ["tests/wire/Wire.h"],
        "tests/T.cpp:2: includes wire/Wire.h: reaches the private header of wirelib",
    ),
    "unresolved": (
        {"mod/frame/Bad.cpp": '#include "frame/Missing.h"\n'},
        [],
        "mod/frame/Bad.cpp:1: includes frame/Missing.h: resolves to no file of the tree",
    ),
    "folder not placed": (
        {"mod/extra/Bad.cpp": '#include "frame/Frame.h"\n'},
        [],
        "mod/extra/Bad.cpp:1: includes frame/Frame.h: mod/extra is not placed in the layers of the module",
    ),
}


@pytest.mark.parametrize("name", list(FAULTS))
def test_each_rule_catches_its_fault(tmp_path, name):
    added, removed, expected = FAULTS[name]
    files = {rel: text for rel, text in CLEAN.items() if rel not in removed}
    files.update(added)
    make_tree(tmp_path, files)
    code, out, err = run(tmp_path)
    assert (code, err) == (1, "")
    assert out.splitlines() == [expected, "check-layers: 1 include(s) break the layers of layers.toml"]


def test_one_include_breaking_two_rules_reports_both(tmp_path):
    files = dict(CLEAN)
    files["base/src/Bad.cpp"] = '#include "../../mod/wire/Wire.h"\n'
    make_tree(tmp_path, files)
    code, out, _ = run(tmp_path)
    assert code == 1
    assert out.splitlines()[:2] == [
        "base/src/Bad.cpp:1: includes ../../mod/wire/Wire.h: reaches up from base to mod, above it in the repository",
        "base/src/Bad.cpp:1: includes ../../mod/wire/Wire.h: reaches the private header of wirelib",
    ]


BAD_DECLARATIONS = {
    "not TOML": ("[[folder]\n", "layers.toml: not TOML: "),
    "unknown key": ("levels = 1\n" + LAYERS, "layers.toml: unknown key 'levels'"),
    "placed twice": (
        LAYERS.replace('layers = ["wire", "frame", ["account", "lists"]]', 'layers = ["wire", "frame", ["frame", "lists"]]'),
        "layers.toml: folder 'mod': 'frame' is placed twice",
    ),
    "layer of a number": (
        LAYERS.replace('layers = ["include", "serve"]', "layers = [3]"),
        "layers.toml: folder 'tools/sim': each layer is a folder name or a list of peer folder names",
    ),
    "nested name": (
        LAYERS.replace('layers = ["include", "serve"]', 'layers = ["include", "serve/x"]'),
        "layers.toml: folder 'tools/sim': 'serve/x' is not a child folder name",
    ),
    "public folder outside the library": (
        LAYERS.replace('public = ["base/include"]', 'public = ["mod/include"]'),
        "layers.toml: library 'base': public folder 'mod/include' is not inside 'base'",
    ),
    "library without a path": (
        LAYERS.replace('path = "tools/sim"\npublic', "public"),
        "layers.toml: library #4: missing key 'path'",
    ),
}


@pytest.mark.parametrize("name", list(BAD_DECLARATIONS))
def test_bad_declaration_exits_2(tmp_path, name):
    layers, message = BAD_DECLARATIONS[name]
    make_tree(tmp_path, CLEAN, layers)
    code, out, err = run(tmp_path)
    assert (code, out) == (2, "")
    assert err.startswith("check-layers: " + os.path.join(str(tmp_path), message))


def test_graph_prints_the_layers(tmp_path):
    make_tree(tmp_path, CLEAN)
    code, out, _ = run(tmp_path, "--graph")
    assert code == 0
    assert out == textwrap.dedent(
        """\
        Layers, bottom < top; peers (never include each other) are joined by |;
        a folder's own files sit above its children.
        the repository root: base < mod < tools < tests
          mod/: wire < frame < account | lists < (root files)
          tools/sim/: include < serve < (root files)
        """
    )
    code, out, _ = run(tmp_path, "--graph", "mermaid")
    assert code == 0
    assert "n_mod_lists --> n_mod_frame" in out.splitlines()
    assert "n_mod_account --> n_mod_frame" in out.splitlines()
    assert "n_mod_lists --> n_mod_account" not in out.splitlines()
    # tools/ is not layered itself but holds tools/sim, which is.
    assert '  subgraph n_tools["tools/"]' in out.splitlines()
    assert '    subgraph n_tools_sim["sim/"]' in out.splitlines()


PAGE = "# Layers\n\nBy hand.\n\n{begin}\nold\n{end}\n\nAfter.\n"


def test_doc_is_rewritten_then_found_current_then_stale(tmp_path):
    begin = "<!-- BEGIN layers: generated by scripts/check-layers.py --doc from scripts/layers.toml; do not edit -->"
    end = "<!-- END layers -->"
    make_tree(tmp_path, CLEAN)
    page = tmp_path / "architecture.md"
    page.write_text(PAGE.format(begin=begin, end=end), encoding="utf-8")
    code, out, _ = run(tmp_path, "--check-doc", str(page))
    assert (code, out) == (1, f"{page}: the generated layers section is stale: run scripts/check-layers.py --doc {page}\n")
    assert run(tmp_path, "--doc", str(page))[0] == 0
    text = page.read_text(encoding="utf-8")
    assert text.startswith("# Layers\n\nBy hand.\n\n" + begin + "\n")
    assert text.endswith(end + "\n\nAfter.\n")
    assert "  - `mod/frame/` — the dispatchers. May include, outside itself: `mod/wire/`, `base/`." in text.splitlines()
    assert "mod/: wire < frame < account | lists < (root files)" in text
    assert run(tmp_path, "--check-doc", str(page))[:2] == (0, f"{page}: the generated layers section is current\n")
    # A change to the declaration leaves the page stale.
    (tmp_path / "layers.toml").write_text(LAYERS.replace('"the dispatchers."', '"both dispatchers."'), encoding="utf-8")
    assert run(tmp_path, "--check-doc", str(page))[0] == 1


def test_doc_without_markers_is_refused(tmp_path):
    make_tree(tmp_path, CLEAN)
    page = tmp_path / "architecture.md"
    page.write_text("# Layers\n", encoding="utf-8")
    code, _, err = run(tmp_path, "--check-doc", str(page))
    assert code == 2
    assert err.startswith(f"check-layers: {page}: the marker lines ")
