#!/usr/bin/env python3
"""Runs clang-tidy over the programs' source files of a built tree, skipping files it has passed before.

A file passes once clang-tidy finds nothing in it (with its own headers). What it is checked against is
its place in the checkout, the text of the file and of everything it includes, its compile options, the
checks in .clang-tidy, the header filter and clang-tidy's own version: a hash of those (scripts/
buildrecord.py, which takes what a source includes from the build's record, so that a file's key costs
no compiler run) names the file's entry in the cache folder, so a file is checked again whenever anything
it includes changes, and never when nothing did. A fresh clone elsewhere finds the entries of the last
one. Findings are never cached: a file with findings is checked again on the next run.

Reading a file's headers takes most of a check, and the sources of one target share most of them: the
files to check go to clang-tidy in batches, one source that includes up to BATCH of them with their common
compile command and .clang-tidy, so those headers are read once a batch. A batch without a finding passes
each of its files; a batch with any finding or error is checked again file by file, so what is reported
is always what clang-tidy says of a file alone.

Usage: tidy.py BUILD_DIR SOURCE_DIR JOBS CACHE_DIR
Prints the findings and exits 1 when there are any.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache folder of Python's own beside the scripts
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from buildrecord import Keys, object_of, preprocess_command, recorded_dependencies, tool  # noqa: E402

# Sources a batch holds at most: large enough that their common headers are read a few times instead of
# once a source, small enough that the batches still keep every job busy.
BATCH = 12


def compile_args(entry):
    """The entry's compile command as clang-query takes it after "--": without the compiler, the source,
    the output and the dependency file."""
    source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    return [arg for arg in preprocess_command(entry)[1:-2]
            if os.path.realpath(os.path.join(entry["directory"], arg)) != source]


def batches(entries, paths, size=BATCH, kind=lambda path: None):
    """The paths in batches of up to size sources that share one compile command and folder (in practice
    one target's sources) and one kind: [(folder, compile arguments, kind, [paths])]."""
    groups = {}
    for path in sorted(paths):
        entry = entries[path]
        groups.setdefault((entry["directory"], tuple(compile_args(entry)), kind(path)), []).append(path)
    out = []
    for (folder, args, what), members in sorted(groups.items(), key=lambda group: repr(group[0])):
        count = -(-len(members) // size)  # as few batches as size allows, of even sizes
        for i in range(count):
            out.append((folder, list(args), what, members[i::count]))
    return out


def config_of(path):
    """The .clang-tidy that holds for a file: the nearest one in its folder or above."""
    folder = os.path.dirname(path)
    while True:
        candidate = os.path.join(folder, ".clang-tidy")
        if os.path.isfile(candidate):
            return candidate
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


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

    hashes = Keys(build, source, settings)
    objects = {path: object_of(entry) for path, entry in entries.items()}
    recorded = recorded_dependencies(build, [o for o in objects.values() if o])

    def key(path, entry):
        k, _ = hashes.of(entry, objects[path], recorded)
        if not k:
            return None  # clang-tidy will say why the file does not compile
        return hashlib.sha256(os.path.relpath(path, source).encode() + b"\0" + k.encode()).hexdigest()

    def tidy(arguments, folder=None):
        """clang-tidy's findings ("" when none), or all it said when it failed without naming one."""
        run = subprocess.run([clang_tidy, "--quiet", "-extra-arg=-Wno-everything",
                              "-header-filter=" + header_filter] + arguments, capture_output=True, text=True,
                             cwd=folder)
        findings = [line for line in (run.stdout + run.stderr).splitlines()
                    if re.match(r"^/.*(warning|error):", line)]
        if run.returncode == 0 and not findings:
            return ""
        return "\n".join(findings) or (run.stdout + run.stderr)

    keys = {}

    def known(path):
        keys[path] = key(path, entries[path])
        return path, bool(keys[path]) and os.path.exists(os.path.join(cache, keys[path]))

    def passed(path):
        if keys[path]:
            open(os.path.join(cache, keys[path]), "w").close()

    def check(path):
        findings = tidy(["-p", build, path])
        if not findings:
            passed(path)
        return findings

    folder = tempfile.mkdtemp(prefix="kuv-tidy-")

    def check_batch(number, batch):
        """True when the batch passed, and with it each of its files."""
        directory, arguments, config, members = batch
        if len(members) == 1 or config is None:
            return False
        # The batch's source lies outside the checkout: the checks are those its files find for
        # themselves, named outright. Its lines include sources, which is what it is for.
        wrapper = os.path.join(folder, "batch%d.cpp" % number)
        with open(wrapper, "w") as f:
            f.write("".join('#include "%s" // NOLINT(bugprone-suspicious-include)\n' % member
                            for member in members))
        # The compile command goes after "--", as clang-tidy takes it for a file the build lacks.
        if tidy(["--config-file=" + config, wrapper, "--"] + arguments, directory):
            return False
        for member in members:
            passed(member)
        return True

    cached = checked = 0
    found = set()
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
            missed = [path for path, hit in pool.map(known, sorted(entries)) if not hit]
            cached, checked = len(entries) - len(missed), len(missed)
            # A batch with any finding is checked again file by file: what is reported is always
            # what clang-tidy says of a file alone.
            work = batches(entries, missed, kind=config_of)
            again = [path for batch, ok in zip(work, pool.map(check_batch, range(len(work)), work))
                     if not ok for path in batch[3]]
            for findings in pool.map(check, sorted(again)):
                if findings:
                    found.update(findings.splitlines())
    finally:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
    for line in sorted(found):
        print(line)
    print("scripts/tidy: %d files checked, %d passed before and unchanged" % (checked, cached), file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
