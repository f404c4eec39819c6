#!/usr/bin/env python3
"""Fails the build when a source of a layer below the windows includes, by a quoted path, a file that
climbs out of its folder ("../x.h") or a header of a window folder (Software/KUVPACKAGE/Windows, or a
program's window/). Such an include gets past the include path, which keeps window headers out of a
lower layer's reach only for names looked up on it.
Arguments: the checkout, then a file listing the lower layers' sources one per line."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def window_file(path, software):
    rel = os.path.relpath(path, software).split(os.sep)
    return rel[:2] == ['KUVPACKAGE', 'Windows'] or (len(rel) > 2 and rel[1] == 'window')


def problems(root, files):
    software = os.path.join(root, 'Software')
    for name in files:
        with open(name, encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                found = INCLUDE.match(line)
                if not found:
                    continue
                include = found.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(name), include))
                where = '%s:%d' % (os.path.relpath(name, root), number)
                if '..' in include.split('/'):
                    yield '%s: "%s" climbs out of its folder; name a header by the include path' % (where, include)
                elif os.path.isfile(beside) and window_file(beside, software):
                    yield '%s: "%s" is a window header, out of reach of a layer below the windows' % (where, include)


def main(argv):
    root = os.path.realpath(argv[0])
    with open(argv[1], encoding='utf-8') as f:
        files = [line.strip() for line in f if line.strip()]
    found = list(problems(root, files))
    for problem in found:
        print(problem, file=sys.stderr)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
