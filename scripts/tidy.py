#!/usr/bin/env python3
"""Runs clang-tidy over the programs' source files of a built tree, skipping files it has passed before.

A file passes once clang-tidy finds nothing in it (with its own headers). What it is checked against is
its preprocessed text, the checks in .clang-tidy, the header filter and clang-tidy's own version: a hash
of those names the file's entry in the cache folder, so a file is checked again whenever anything it
includes changes, and never when nothing did. The paths of the checkout and the build folder are taken
out of the text first, so a fresh clone elsewhere finds the entries of the last one. Findings are never
cached: a file with findings is checked again on the next run.

Usage: tidy.py BUILD_DIR SOURCE_DIR JOBS CACHE_DIR
Prints the findings and exits 1 when there are any.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


def tool(*names):
    for name in names:
        for folder in os.environ.get("PATH", "").split(os.pathsep):
            path = os.path.join(folder, name)
            if os.access(path, os.X_OK):
                return path
    sys.exit("scripts/tidy: none of %s found" % ", ".join(names))


def preprocess_command(entry):
    """The entry's compile command with its output replaced by preprocessed text on standard output."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg.startswith("-o"):
            continue
        out.append(arg)
    return out + ["-E", "-P"]


def main():
    build, source, jobs, cache = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    build, source = os.path.realpath(build), os.path.realpath(source)
    os.makedirs(cache, exist_ok=True)
    clang_tidy = tool("clang-tidy-14", "clang-tidy")
    header_filter = "^%s/(Software|tests|tools|bench)/" % re.escape(source)
    wanted = re.compile("^%s/(Software|tools)/.*\\.cpp$" % re.escape(source))
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = {}
        for entry in json.load(f):
            path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
            if wanted.match(path):
                entries.setdefault(path, entry)
    version = subprocess.run([clang_tidy, "--version"], capture_output=True, text=True).stdout
    with open(os.path.join(source, ".clang-tidy"), "rb") as f:
        config = f.read()
    # The header filter names the checkout: its form, not its place, goes into the key.
    settings = hashlib.sha256(version.encode() + config + b"(Software|tests|tools|bench)").digest()

    def key(path, entry):
        text = subprocess.run(preprocess_command(entry), cwd=entry["directory"], capture_output=True)
        if text.returncode != 0:
            return None  # clang-tidy will say why the file does not compile
        body = text.stdout.replace(build.encode(), b"@BUILD@").replace(source.encode(), b"@SOURCE@")
        rel = os.path.relpath(path, source).encode()
        return hashlib.sha256(settings + rel + b"\0" + body).hexdigest()

    def check(path):
        entry = entries[path]
        k = key(path, entry)
        if k and os.path.exists(os.path.join(cache, k)):
            return path, True, ""
        run = subprocess.run([clang_tidy, "-p", build, "--quiet", "-extra-arg=-Wno-everything",
                              "-header-filter=" + header_filter, path], capture_output=True, text=True)
        findings = [line for line in (run.stdout + run.stderr).splitlines()
                    if re.match(r"^/.*(warning|error):", line)]
        if run.returncode == 0 and not findings:
            if k:
                open(os.path.join(cache, k), "w").close()
            return path, False, ""
        return path, False, "\n".join(findings) or (run.stdout + run.stderr)

    cached = checked = 0
    found = set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for path, hit, findings in pool.map(check, sorted(entries)):
            if hit:
                cached += 1
            else:
                checked += 1
            if findings:
                found.update(findings.splitlines())
    for line in sorted(found):
        print(line)
    print("scripts/tidy: %d files checked, %d passed before and unchanged" % (checked, cached), file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
