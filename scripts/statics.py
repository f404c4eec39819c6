#!/usr/bin/env python3
"""Finds the changeable process-wide variables of the programs, remembering what each file gave before.

A changeable static is a namespace-scope, class-static or function-local static (or thread-local)
variable whose type is not const, defined in a file below Software/ (a header counts where the
variable is written, whichever source includes it). clang-query finds them in each source file of
the programs in a built tree (compile_commands.json).

Parsing a source with its Qt headers takes seconds, so what a source gave is kept in a cache folder
under a hash of everything the result depends on: clang-query's version, the matcher, the compile
command's options and the text of the source and of every file it includes. The places of the
checkout's files are not in it, and each static is kept with the text of its file, so a unit that
moves to another folder is found again at its new place without being read anew. In a built tree the files it
includes are the build's own record (ninja's dependency log), which is exact as long as nothing the
source includes changed after its object was built; otherwise the key is the hash of the preprocessed
text, as scripts/tidy.py does. Files outside the checkout (the system's and Qt's headers) are taken by
path, size and time, the checkout's and the build folder's by their text, with the two folders' paths
taken out, so a fresh clone elsewhere finds the entries of the last one too.

Reading a source's headers takes most of that time, and the sources of one target share most of them: the
sources to read go to clang-query in batches, one source that includes up to BATCH of them with their
common compile command, so the headers are read once a batch. Each static found in a batch belongs to
every source of it that is, or includes, the static's file (the build's record); a batch that does not
read cleanly, or with a static that belongs to none of its sources, is read again source by source, as
is a source the build has no record of.

Usage: statics.py BUILD_DIR SOURCE_DIR JOBS CACHE_DIR list
       statics.py BUILD_DIR SOURCE_DIR JOBS CACHE_DIR check BASELINE
       statics.py BUILD_DIR SOURCE_DIR JOBS CACHE_DIR update BASELINE
list prints every changeable static as "file:line: text of the line", then the count. check compares the
count per file with the baseline (lines "count file") and exits 1 naming each file that holds more
than its baseline allows (a file not in the baseline allows none); update writes the baseline anew.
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
from buildrecord import Keys, object_of, recorded_dependencies, tool  # noqa: E402
from tidy import batches  # noqa: E402  (the same batches of compile commands)

# The statics' folder below the checkout; the matcher's pattern names the checkout, so the key holds
# this placeholder form of it instead.
MATCHER = ('varDecl(isDefinition(), anyOf(hasGlobalStorage(), hasThreadStorageDuration()), '
           'unless(parmVarDecl()), unless(isConstexpr()), unless(hasType(isConstQualified())), '
           'unless(hasType(arrayType(hasElementType(isConstQualified())))), '
           'isExpansionInFileMatching("^@SOURCE@/Software/")).bind("static")')
BOUND = re.compile(r'^(/[^:]+):(\d+):\d+: note: "static" binds here')


def main(argv):
    build, source, jobs, cache, action = argv[:5]
    baseline = argv[5] if len(argv) > 5 else None
    build, source, jobs = os.path.realpath(build), os.path.realpath(source), max(1, int(jobs))
    os.makedirs(cache, exist_ok=True)
    query = tool("clang-query-14", "clang-query")
    wanted = re.compile("^%s/Software/.*\\.cpp$" % re.escape(source))
    if not os.path.exists(os.path.join(build, "compile_commands.json")):
        sys.exit("scripts/statics: %s has no compile_commands.json: build the tree first" % build)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = {}
        for entry in json.load(f):
            path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
            if wanted.match(path):
                entries.setdefault(path, entry)
    version = subprocess.run([query, "--version"], capture_output=True, text=True).stdout
    settings = hashlib.sha256(b"statics 2\0" + version.encode() + MATCHER.encode()).digest()
    keys = Keys(build, source, settings)
    objects = {path: object_of(entry) for path, entry in entries.items()}
    recorded = recorded_dependencies(build, [o for o in objects.values() if o])
    # clang-query's strings take no escapes: the checkout's path goes in as it is, as a path with a
    # character special to a regular expression still matches itself in nearly every case.
    matcher = MATCHER.replace("@SOURCE@", source)

    def key(path):
        """(key, the checkout's files the source includes, or None when the build has no record)"""
        k, deps = keys.of(entries[path], objects[path], recorded)
        return k, None if deps is None else [d for d in deps if keys.local(d)]

    def remembered(entry_file, deps):
        """The statics kept for a key, at today's places: each was kept as the text of its file (and
        the place it had then), found again among the files the source includes, or at its old place
        when the build has no record; None when one of them is not found once (read it anew)."""
        if not entry_file or not os.path.exists(entry_file):
            return None
        with open(entry_file) as f:
            kept = json.load(f)
        places = {}
        for path in deps or []:
            places.setdefault(keys.file(path), []).append(path)
        found = []
        for digest, line, then in kept:
            here = places.get(digest, []) if deps is not None else [
                p for p in [os.path.join(source, then)] if os.path.isfile(p) and keys.file(p) == digest]
            if len(here) != 1:
                return None
            found.append((os.path.relpath(here[0], source), line))
        return found

    def parse(path, arguments=None, folder=None):
        """The statics clang-query finds in a source, as (file below the checkout, line); or its error.
        Without arguments the source's compile command is the build's."""
        command = [query, "--extra-arg=-Wno-everything", "-c", "set output diag", "-c", "match " + matcher]
        if arguments is None:
            command += ["-p", build, path]
        else:
            # The compile command goes after "--", as clang-query takes it for a file the build lacks.
            command += [path, "--"] + arguments
        run = subprocess.run(command, capture_output=True, text=True, cwd=folder)
        said = run.stdout + run.stderr
        if run.returncode != 0 or re.search(r"^\S+: error:", said, re.M):
            return None, said
        return sorted({(os.path.relpath(m.group(1), source), int(m.group(2)))
                       for m in map(BOUND.match, said.splitlines()) if m}), ""

    statics, errors = set(), []
    folder = tempfile.mkdtemp(prefix="kuv-statics-")
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            missed, included = {}, {}
            for path, (k, deps) in zip(sorted(entries), pool.map(key, sorted(entries))):
                entry_file = os.path.join(cache, k) if k else None
                found = remembered(entry_file, deps)
                if found is None:
                    missed[path] = entry_file
                    if deps is not None:
                        included[path] = {os.path.normpath(d) for d in deps} | {path}
                else:
                    statics.update(found)

            def keep(path, found):
                if missed[path]:
                    kept = [(keys.file(os.path.join(source, rel)), line, rel) for rel, line in found]
                    with open(missed[path] + ".new", "w") as f:
                        json.dump(kept, f)
                    os.replace(missed[path] + ".new", missed[path])

            def find_batch(number, batch):
                """Each source of the batch with its statics, or None when they are to be read one by one."""
                directory, arguments, _, members = batch
                if len(members) == 1:
                    return None
                wrapper = os.path.join(folder, "batch%d.cpp" % number)
                with open(wrapper, "w") as f:
                    f.write("".join('#include "%s"\n' % member for member in members))
                found, _ = parse(wrapper, arguments, directory)
                if found is None:
                    return None
                owned = {member: [(rel, line) for rel, line in found
                                  if os.path.normpath(os.path.join(source, rel)) in included[member]]
                         for member in members}
                if {static for statics_of in owned.values() for static in statics_of} != set(found):
                    return None
                for member in members:
                    keep(member, owned[member])
                return owned

            def find(path):
                found, error = parse(path)
                if found is not None:
                    keep(path, found)
                return path, found, error

            alone = [path for path in missed if path not in included]
            work = batches(entries, included)
            for batch, owned in zip(work, pool.map(find_batch, range(len(work)), work)):
                if owned is None:
                    alone.extend(batch[3])
                else:
                    for found in owned.values():
                        statics.update(found)
            for path, found, error in pool.map(find, sorted(alone)):
                if found is None:
                    errors.append("%s:\n%s" % (os.path.relpath(path, source), error.strip()))
                else:
                    statics.update(found)
    finally:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
    parsed = len(missed)
    print("scripts/statics: %d files parsed, %d as before and unchanged" % (parsed, len(entries) - parsed),
          file=sys.stderr)
    if errors:
        print("\n".join(errors))
        print("scripts/statics: clang-query could not read the files above", file=sys.stderr)
        return 2

    counts = {}
    for rel, _ in statics:
        counts[rel] = counts.get(rel, 0) + 1

    def lines_of(rel):
        try:
            with open(os.path.join(source, rel), encoding="utf-8", errors="replace") as f:
                text = f.read().splitlines()
        except OSError:
            text = []
        return ["%s:%d: %s" % (rel, line, text[line - 1].strip() if line <= len(text) else "")
                for r, line in sorted(statics) if r == rel]

    if action == "list":
        for rel in sorted(counts):
            print("\n".join(lines_of(rel)))
        print("changeable statics: %d" % len(statics))
        return 0
    if action == "update":
        with open(baseline, "w") as f:
            f.write("# The changeable statics each file below Software/ holds (scripts/check-statics): a file\n"
                    "# may come to hold fewer, never more. Written by scripts/check-statics --update.\n")
            for rel in sorted(counts):
                f.write("%d %s\n" % (counts[rel], rel))
        print("scripts/statics: %s written: %d statics in %d files" % (baseline, len(statics), len(counts)))
        return 0
    allowed = {}
    with open(baseline) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                count, rel = line.split(None, 1)
                allowed[rel.strip()] = int(count)
    risen = [rel for rel in sorted(counts) if counts[rel] > allowed.get(rel, 0)]
    for rel in risen:
        print("%s: %d changeable statics, %d allowed (scripts/statics-baseline):" % (rel, counts[rel],
                                                                                  allowed.get(rel, 0)))
        print("\n".join("    " + line for line in lines_of(rel)))
    fallen = [rel for rel in sorted(allowed) if counts.get(rel, 0) < allowed[rel]]
    for rel in fallen:
        print("%s: %d changeable statics, fewer than the %d allowed: lower its line in scripts/statics-baseline"
              " (scripts/check-statics --update)" % (rel, counts.get(rel, 0), allowed[rel]), file=sys.stderr)
    print("changeable statics: %d (baseline %d)" % (len(statics), sum(allowed.values())), file=sys.stderr)
    return 1 if risen else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
