#!/usr/bin/env python3
"""Fails the build when a source of a layer below the windows includes a file that climbs out of its
folder ("../x.h", <../Windows/x.h>) or a header of a window folder (Software/KUVPACKAGE/Windows, or a
program's window/), whatever its brackets. A quoted include is looked for beside its file first, and
either kind is looked for along the include path, from which a climb reaches any folder: the configure
keeps only the window units' own folder off a lower layer's include path, not what lies past a "..".
Arguments: the checkout, a file listing the lower layers' sources one per line, and (optional) a file
listing the folders on their include paths one per line."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include(?:_next)?\s*(?:"([^"]+)"|<([^>]+)>)')


def window_file(path, software):
    rel = os.path.relpath(path, software).split(os.sep)
    if rel[0] == '..':
        return False
    return rel[:2] == ['KUVPACKAGE', 'Windows'] or (len(rel) > 2 and rel[1] == 'window')


def reached(include, quoted, name, folders):
    """The files the include may land on: beside its file (quoted only), then along the include path."""
    places = ([os.path.dirname(name)] if quoted else []) + folders
    return [os.path.normpath(os.path.join(place, include)) for place in places]


def problems(root, files, folders):
    software = os.path.join(root, 'Software')
    for name in files:
        with open(name, encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                found = INCLUDE.match(line)
                if not found:
                    continue
                quoted = found.group(1) is not None
                include = found.group(1) if quoted else found.group(2)
                shown = '"%s"' % include if quoted else '<%s>' % include
                where = '%s:%d' % (os.path.relpath(name, root), number)
                if '..' in re.split(r'[/\\]', include):
                    yield '%s: %s climbs out of its folder; name a header by the include path' % (where, shown)
                elif any(os.path.isfile(path) and window_file(path, software)
                         for path in reached(include, quoted, name, folders)):
                    yield '%s: %s is a window header, out of reach of a layer below the windows' % (where, shown)


def lines(path):
    with open(path, encoding='utf-8') as f:
        return [line.strip() for line in f if line.strip()]


def main(argv):
    root = os.path.realpath(argv[0])
    files = lines(argv[1])
    folders = lines(argv[2]) if len(argv) > 2 else []
    found = list(problems(root, files, folders))
    for problem in found:
        print(problem, file=sys.stderr)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
