#!/usr/bin/env python3
"""Checks that every file and folder DEVELOPERS.md names in backticks is in
the tree, so that the map cannot point at a file that was renamed or
removed. A name with a folder or an extension must exist as a path (from
the top of the tree, or below any folder, as the map's rows write paths
relative to their folder; * matches as in a shell); a bare name in lower
case with an underscore must be a file's name without its extension, or
appear as a word in a tracked source file (a build target, a test helper).
Built files (.exe, .dll), placeholders (<variant>) and bare extensions
(.rc) are passed over.
Prints what it cannot find and fails; silent otherwise."""
import fnmatch
import os
import re
import subprocess
import sys

root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
tracked = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                         capture_output=True, text=True, check=True).stdout.split("\n")
tracked = [p for p in tracked if p and os.path.exists(os.path.join(root, p))]
folders = {os.path.dirname(p) for p in tracked}
for p in list(folders):
    while p:
        p = os.path.dirname(p)
        folders.add(p)
paths = set(tracked) | {f + "/" for f in folders if f} | {f for f in folders if f}
paths |= {os.path.splitext(p)[0] for p in tracked}  # a module named without its extension
stems = {os.path.basename(p).split(".")[0] for p in tracked} | {os.path.basename(f) for f in folders}

words = set()
for p in tracked:
    if p.endswith((".md", ".png", ".ico", ".wav", ".mp3", ".flac", ".sf2", ".mid")):
        continue
    try:
        with open(os.path.join(root, p), encoding="utf-8", errors="ignore") as f:
            words.update(re.findall(r"[A-Za-z_][A-Za-z0-9_]*", f.read()))
    except OSError:
        pass


def path_exists(name):
    name = name.replace("\\", "/")
    pattern = name if "*" in name else None
    for candidate in paths:
        if pattern:
            if fnmatch.fnmatch(candidate, pattern) or fnmatch.fnmatch(candidate, "*/" + pattern):
                return True
        elif candidate == name or candidate.endswith("/" + name):
            return True
    return False


with open(os.path.join(root, "DEVELOPERS.md"), encoding="utf-8") as f:
    text = f.read()
missing = []
for token in sorted(set(re.findall(r"`([^`\s]+)`", text))):
    if "<" in token or token.lower().endswith((".exe", ".dll")):
        continue
    if re.fullmatch(r"\.[a-z]+", token) and not path_exists(token):
        continue  # an extension named ("a `.rc` file")
    if "/" in token or re.search(r"\.(cpp|h|c|py|rc|sh|cmake|txt|md)$", token):
        if not path_exists(token):
            missing.append(token)
    elif re.fullmatch(r"[a-z][a-z0-9]*(_[a-z0-9]+)+\*?", token):
        stem = token.rstrip("*")
        if token.endswith("*"):
            found = any(s.startswith(stem) for s in stems)
        else:
            found = stem in stems or stem in words
        if not found:
            missing.append(token)
if missing:
    print("DEVELOPERS.md names what the tree does not hold:")
    for token in missing:
        print("  " + token)
    sys.exit(1)
