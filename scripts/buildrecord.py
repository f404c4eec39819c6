#!/usr/bin/env python3
"""What the checks over a built tree (scripts/tidy.py, scripts/statics.py) read of it: the compile
commands, the files the build recorded that each object was made from, and a key for a source that
changes whenever anything its check depends on does.

The key of a source is a hash of the compile command's options and of the text of the source and of
every file it includes. In a built tree the files it includes are the build's own record (ninja's
dependency log), which is exact as long as nothing the source includes changed after its object was
built, and reading them costs next to nothing; otherwise the key is the hash of the preprocessed text,
which costs a compiler run. Files outside the checkout (the system's and Qt's headers) are taken by
path, size and time, the checkout's and the build folder's by their text, with the two folders' paths
taken out, so a fresh clone elsewhere finds the entries of the last one too.
"""
import hashlib
import os
import shlex
import subprocess
import sys


def tool(*names):
    for name in names:
        for folder in os.environ.get("PATH", "").split(os.pathsep):
            path = os.path.join(folder, name)
            if os.access(path, os.X_OK):
                return path
    sys.exit("%s: none of %s found" % (os.path.basename(sys.argv[0]), ", ".join(names)))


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


def object_of(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    for i, arg in enumerate(args):
        if arg == "-o" and i + 1 < len(args):
            return args[i + 1]
        if arg.startswith("-o") and len(arg) > 2:
            return arg[2:]
    return None


def recorded_dependencies(build, objects):
    """What the build recorded that each object was made from: object -> list of paths (absolute)."""
    ninja = tool("ninja", "ninja-build")
    run = subprocess.run([ninja, "-C", build, "-t", "deps"] + objects, capture_output=True, text=True)
    deps, current = {}, None
    for line in run.stdout.splitlines():
        if not line:
            current = None
        elif not line.startswith(" "):
            name = line.split(": #deps", 1)[0]
            current = None if "(VALID)" not in line else deps.setdefault(name, [])
        elif current is not None:
            current.append(os.path.normpath(os.path.join(build, line.strip())))
    return deps


class Keys:
    def __init__(self, build, source, settings):
        self.build, self.source, self.settings = build, source, settings
        self.texts = {}  # path -> digest or stat, once per run

    def local(self, path):
        return path.startswith(self.source + os.sep) or path.startswith(self.build + os.sep)

    def plain(self, text):
        return text.replace(self.build.encode(), b"@BUILD@").replace(self.source.encode(), b"@SOURCE@")

    def file(self, path):
        if path not in self.texts:
            try:
                if self.local(path):
                    with open(path, "rb") as f:
                        self.texts[path] = hashlib.sha256(self.plain(f.read())).hexdigest()
                else:
                    st = os.stat(path)
                    self.texts[path] = "%d %d" % (st.st_size, st.st_mtime_ns)
            except OSError:
                self.texts[path] = None
        return self.texts[path]

    def start(self, entry):
        """The hash of the compile command's options, without the source, its output and the include
        folders: which files those folders gave is in the rest of the key, so a unit that moves, or
        a folder that joins the include path, changes nothing."""
        h = hashlib.sha256(self.settings)
        args, skip = preprocess_command(entry)[1:], False
        for arg in args:
            if skip:
                skip = False
                continue
            if arg in ("-I", "-iquote"):
                skip = True
            elif not arg.startswith(("-I", "-iquote")) and not arg.endswith(".cpp"):
                h.update(self.plain(arg.encode()) + b"\0")
        return h

    def from_dependencies(self, entry, dependencies, built):
        """The key from the recorded dependencies; None when one of the checkout's changed after the
        object was built (the record may then miss an include), or is gone. The checkout's files go
        in by their text alone, so the key holds no place of theirs."""
        h, parts = self.start(entry), []
        for path in dependencies:
            digest = self.file(path)
            if digest is None:
                return None
            if self.local(path):
                if os.stat(path).st_mtime_ns > built:
                    return None
                parts.append(digest)
            else:
                parts.append(path + " " + digest)
        h.update("\0".join(sorted(parts)).encode())
        return "d" + h.hexdigest()

    def from_preprocessed(self, entry):
        text = subprocess.run(preprocess_command(entry), cwd=entry["directory"], capture_output=True)
        if text.returncode != 0:
            return None  # the check itself will say why the file does not compile
        h = self.start(entry)
        h.update(self.plain(text.stdout))
        return "p" + h.hexdigest()

    def of(self, entry, obj, recorded):
        """(key, the files the build recorded that the source includes), from that record when it holds
        for the source; else (key of the preprocessed text, None). The key is None when the source
        does not compile."""
        deps = recorded.get(obj) if obj else None
        if deps:
            try:
                built = os.stat(os.path.join(entry["directory"], obj)).st_mtime_ns
            except OSError:
                built = None
            key = self.from_dependencies(entry, deps, built) if built is not None else None
            if key:
                return key, deps
        return self.from_preprocessed(entry), None
