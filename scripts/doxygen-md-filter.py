#!/usr/bin/env python3
"""Doxygen's input filter for the guides (docs/*.md) of the API reference.

  doxygen-md-filter.py --guides NAME,NAME... FILE

The guides are written for GitHub, whose anchors are made from the
headings' text; Doxygen 1.9 knows only labels it is given. This filter
writes FILE to standard output with every heading below the title given its
label ({#PAGE_ANCHOR}, PAGE the file's name with '-' as '_', ANCHOR the
heading's GitHub anchor) and every link rewritten to match: an #anchor of
the page itself or of another guide of the reference to that label, a guide
of the reference kept as it is, and any other file (a guide left out of the
reference, an example, a source file) made a plain HTML link relative to
the reference's folder, which is docs/api in an installation
(share/doc/logininfo/api beside the guides and the examples). Fenced blocks
and inline code are left alone.
"""

import argparse
import os
import re
import sys

FENCE = re.compile(r"^(```+|~~~+)")
HEADING = re.compile(r"^(#{2,6})\s+(.*?)\s*$")
LINK = re.compile(r"(!?)\[((?:[^\]\\]|\\.)*)\]\(([^)\s]+)\)")


def slug(text):
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.replace("`", "").strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def label(page, anchor):
    return "%s_%s" % (page.replace("-", "_"), anchor)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--guides", required=True, help="the guides of the reference, by name, comma-separated")
    parser.add_argument("file")
    args = parser.parse_args()
    guides = set(args.guides.split(","))
    page = os.path.splitext(os.path.basename(args.file))[0]

    def link(m):
        image, text, target = m.group(1), m.group(2), m.group(3)
        if image or re.match(r"^[a-z][a-z0-9+.-]*:", target):
            return m.group(0)
        path, _, anchor = target.partition("#")
        name = os.path.splitext(os.path.basename(path))[0] if path.endswith(".md") else None
        if not path or (os.path.dirname(path) == "" and name in guides):
            target_page = page if not path else name
            if anchor:
                return "[%s](#%s)" % (text, label(target_page, anchor))
            return m.group(0)
        # Outside the reference: a plain link, relative to docs/api.
        href = target if re.match(r"^\.\./", target) else "../" + target
        return '<a href="%s">%s</a>' % (href, text)

    seen = {}
    fence = None
    out = []
    with open(args.file, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            m = FENCE.match(line)
            if fence is None and m:
                fence = m.group(1)
            elif fence is not None:
                if line.startswith(fence) and line.strip().strip(fence[0]) == "":
                    fence = None
            else:
                h = HEADING.match(line)
                if h and not h.group(2).endswith("}"):
                    base = slug(h.group(2))
                    n = seen.get(base, 0)
                    seen[base] = n + 1
                    anchor = base if n == 0 else "%s-%d" % (base, n)
                    line = "%s {#%s}" % (line.rstrip(), label(page, anchor))
                # Links outside inline code.
                parts = re.split(r"(`[^`]*`)", line)
                line = "".join(p if p.startswith("`") else LINK.sub(link, p) for p in parts)
            out.append(line)
    sys.stdout.write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
