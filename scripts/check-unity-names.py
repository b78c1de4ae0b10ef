#!/usr/bin/env python3
"""Names that two files of one folder both define at file scope.

The unity build compiles the files of a folder together (cmake/UnityBuild.cmake), so what a
file keeps to itself in its anonymous namespace (helpers, constants, local types, type
aliases) must have a name no other file of its folder gives to something else. Overloads are
fine. Prints each clash and exits 1 when there is one.

    scripts/check-unity-names.py app devserver tests/support
"""
import collections
import os
import re
import sys

FUNCTION = re.compile(r'^(?:[\w:<>,*&\s]+?[\s*&])(\w+)\s*\(([^)]*)\)?')
VARIABLE = re.compile(r'^(?:static\s+)?(?:inline\s+)?(?:const|constexpr)\s+[\w:<>,\s*&]+?\b(\w+)\s*(?:[=({\[;]|$)')
TYPE = re.compile(r'^(?:class|struct|enum(?:\s+class)?)\s+(\w+)\b(?!\s*;)')
ALIAS = re.compile(r'^using\s+(\w+)\s*=\s*(.*?);')
KEYWORDS = {'if', 'for', 'while', 'switch', 'return', 'operator', 'namespace'}


def parameter_types(parameters):
    """The parameter list without names and defaults, to tell overloads apart."""
    kept = []
    for parameter in parameters.split(','):
        parameter = parameter.split('=')[0].strip()
        words = re.findall(r'[\w:<>]+|[*&]', parameter)
        if len(words) > 1 and re.fullmatch(r'\w+', words[-1]):
            words = words[:-1]
        kept.append(' '.join(words))
    return ','.join(kept)


def file_scope_names(path):
    """(name, what) for each file-scope definition in the file's anonymous namespaces and its
    file-scope type aliases."""
    inside = False
    with open(path, encoding='utf-8', errors='replace') as source:
        for line in source:
            if line.startswith('namespace {'):
                inside = True
                continue
            if inside and line.startswith('} // namespace'):
                inside = False
                continue
            alias = ALIAS.match(line)
            if alias:
                yield alias.group(1), 'alias ' + alias.group(2)
                continue
            if not inside or not line.strip() or line[0] in ' \t/#}':
                continue
            for pattern, kind in ((TYPE, 'type'), (VARIABLE, 'variable'), (FUNCTION, 'function')):
                found = pattern.match(line)
                if found and found.group(1) not in KEYWORDS:
                    what = kind
                    if kind == 'function':
                        what += '(' + parameter_types(found.group(2) or '') + ')'
                    yield found.group(1), what
                    if kind == 'variable':
                        # `constexpr int a = 1, b = 2;` defines b too.
                        for more in re.findall(r',\s*(\w+)\s*=', line.split(';')[0]):
                            yield more, what
                    break


def main(roots):
    clashes = 0
    for root in roots:
        for folder, _, files in sorted(os.walk(root)):
            seen = collections.defaultdict(dict)   # name -> {what: file}
            for name in sorted(f for f in files if f.endswith('.cpp')):
                for defined, what in set(file_scope_names(os.path.join(folder, name))):
                    seen[defined].setdefault(what, []).append(name)
            for defined, kinds in sorted(seen.items()):
                files_by_kind = {what: sorted(set(names)) for what, names in kinds.items()}
                all_files = sorted({f for names in files_by_kind.values() for f in names})
                if len(all_files) < 2:
                    continue
                # The same alias twice names one type: allowed. Overloads: allowed.
                repeated = [what for what, names in files_by_kind.items() if len(names) > 1 and not what.startswith('alias')]
                mixed = len(files_by_kind) > 1 and not all(w.startswith('function') for w in files_by_kind)
                if repeated or mixed:
                    clashes += 1
                    print(f'{folder}: "{defined}" is defined at file scope by {", ".join(all_files)}')
    if clashes:
        print(f'{clashes} name(s) clash within a unity batch: share the helper or give each its own name')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:] or ['app']))
