#!/usr/bin/env python3
"""Checks the relative links of Markdown pages: each must name a file or
folder that is there, and a link to a heading of a page (page.md#heading)
a heading that page has.

    check_links.py PATH...                   the pages given, and those under folders
    check_links.py --install BUILD [PATH...] also the pages an installation of BUILD
                                             holds (installed into a temporary folder)

Links to web addresses and links inside code are left alone. Exit status 1
when a link is broken (each is listed with its page and line), 2 when no
link was found at all (a check that checked nothing)."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def slug(text):
    # A heading's anchor as the usual Markdown renderers make it: lower case,
    # without the marks of code, emphasis and links and without punctuation,
    # spaces as hyphens.
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.lower().replace("`", "").replace("*", "")
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def prose_lines(path):
    # The lines outside fenced code, with inline code taken out.
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if not fenced:
                yield number, line


def anchors(path, cache={}):
    if path not in cache:
        seen = {}
        for _, line in prose_lines(path):
            m = HEADING.match(line)
            if m:
                base = slug(m.group(2))
                n = seen.get(base, 0)
                seen[base] = n + 1
                cache.setdefault(path, set()).add(base if n == 0 else "%s-%d" % (base, n))
        cache.setdefault(path, set())
    return cache[path]


def check_page(page):
    broken, count = [], 0
    for number, line in prose_lines(page):
        for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
            if re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", target):
                continue  # a web address, mailto: and the like
            count += 1
            name, _, anchor = target.partition("#")
            place = os.path.normpath(os.path.join(os.path.dirname(page), name)) if name else page
            if not os.path.exists(place):
                broken.append("%s:%d: %s: no such file" % (page, number, target))
            elif anchor and place.endswith(".md") and anchor not in anchors(place):
                broken.append("%s:%d: %s: no such heading" % (page, number, target))
    return broken, count


def pages(paths):
    for path in paths:
        if os.path.isdir(path):
            for top, dirs, files in os.walk(path):
                dirs[:] = sorted(d for d in dirs if d != "node_modules" and not d.startswith("."))
                for f in sorted(files):
                    if f.endswith(".md"):
                        yield os.path.join(top, f)
        else:
            yield path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("paths", nargs="*")
    parser.add_argument("--install", metavar="BUILD", help="also check an installation of BUILD")
    parser.add_argument("--cmake", default="cmake")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        paths = list(args.paths)
        if args.install:
            subprocess.run([args.cmake, "--install", args.install, "--prefix", tmp],
                           check=True, stdout=subprocess.DEVNULL)
            paths.append(tmp)
        broken, count = [], 0
        for page in pages(paths):
            b, c = check_page(page)
            broken += b
            count += c
        for line in broken:
            print(line.replace(tmp, "<installed>"))
    if broken:
        return 1
    if count == 0:
        print("no links found in %s" % " ".join(paths))
        return 2
    print("%d links hold" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main())
