#!/usr/bin/env python3
"""clang-tidy over the suite's own sources, as .clang-tidy configures it.

Usage: tools/tidy.py BUILD_DIR [JOBS]

Reads BUILD_DIR/compile_commands.json, checks every source file of the suite's folders
(tests, benchmarks and fuzz harnesses are left out) and exits 1 when any check reports.
A file that passed is remembered in ~/.cache/agentdesk-tidy under a key made of the
file, its compile command (without the checkout's folder), every tracked header of the
tree, .clang-tidy and the clang-tidy version, so a second run, in this checkout or
another, checks only what changed.
"""
import concurrent.futures
import hashlib
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys

FOLDERS = ("agentdesk", "common", "rpc", "rpcctl", "cti", "platform", "sim", "webwin",
           "agentupdate")


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1]).resolve()
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count() or 1
    root = pathlib.Path(__file__).resolve().parent.parent
    wanted = re.compile("^" + re.escape(str(root)) + "/(" + "|".join(FOLDERS) + ")/")

    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True,
                             check=True).stdout
    headers = subprocess.run(["git", "ls-files", "*.h"], cwd=root, capture_output=True,
                             text=True, check=True).stdout.split()
    tree = hashlib.sha256(version.encode())
    tree.update((root / ".clang-tidy").read_bytes())
    for h in sorted(headers):
        tree.update(h.encode())
        tree.update((root / h).read_bytes())

    cache = pathlib.Path(os.environ.get("XDG_CACHE_HOME", pathlib.Path.home() / ".cache"))
    cache = cache / "agentdesk-tidy"
    cache.mkdir(parents=True, exist_ok=True)

    entries = json.loads((build / "compile_commands.json").read_text())
    todo = []
    for e in entries:
        source = e["file"]
        if not wanted.match(source) or "_autogen/" in source:
            continue
        # Keyed without the checkout's and the build's folders, so that another clone of
        # the same tree finds what this one checked.
        command = e.get("command", " ".join(e.get("arguments", [])))
        command = command.replace(str(build), "<build>").replace(str(root), "<root>")
        key = tree.copy()
        key.update(command.encode())
        key.update(os.path.relpath(source, root).encode())
        key.update(pathlib.Path(source).read_bytes())
        mark = cache / key.hexdigest()
        if not mark.exists():
            todo.append((source, mark))

    def check(item):
        source, mark = item
        run = subprocess.run(["clang-tidy", "--quiet", "-p", str(build), source],
                             capture_output=True, text=True)
        if run.returncode == 0:
            mark.touch()
        return source, run.returncode, run.stdout + run.stderr

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, code, output in pool.map(check, todo):
            if code != 0:
                failed.append(source)
                print(output, end="")
    checked = len(todo)
    print(f"tidy: {checked} file(s) checked, {len(failed)} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
