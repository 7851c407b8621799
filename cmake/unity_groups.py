#!/usr/bin/env python3
"""Sorts targets' sources into unity batches that compile together.

Usage: unity_groups.py <batch size> <project folder> <list file>
The list file holds "<target>\t<absolute source path>" lines. Prints one line
a source: "<target>\t<batch number>\t<path>" for a source that joins a batch,
"<target>\tsolo\t<path>" for one compiled on its own.

       unity_groups.py --check <project folder> <batches file> <stale file>
Checks that the batches of an earlier answer still compile together after
edits; when not, says why, appends to <stale file> (which the configure run
depends on, so the next build configures again) and exits 1.

A batch is one translation unit, so its files must not declare the same name
at namespace scope (helpers in anonymous namespaces, statics, file-local
types, macros): a file joins the first batch with room that declares none of
its names. The names come from a light reading of the file (comments, strings
and bodies skipped), which errs towards seeing more names, never fewer; a
false one only makes batches smaller.

Files that include Xlib, XCB or GTK (directly or through our own headers) are
compiled on their own: those headers define macros such as None, Bool, Status
and KeyPress that break Qt's and our headers in the files after them. So are
files that include the generated "TargetPaths.h": its build-folder paths make
a file miss the compiler cache in another clone, and in a batch every file of
the batch would.
"""
import os
import re
import sys

SOLO_INCLUDES = re.compile(r'^\s*#\s*include\s*(<(X11|xcb|gtk)/|"TargetPaths\.h")', re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
TOKEN = re.compile(r'[A-Za-z_]\w*|::|\[\[|\]\]|[{}()\[\];=<>,]|\S')
KEYWORDS = {
    'alignas', 'auto', 'bool', 'char', 'class', 'const', 'constexpr', 'constinit', 'consteval',
    'decltype', 'double', 'enum', 'explicit', 'extern', 'final', 'float', 'inline', 'int',
    'long', 'mutable', 'namespace', 'noexcept', 'operator', 'override', 'short', 'signed',
    'static', 'static_assert', 'struct', 'template', 'thread_local', 'typedef', 'typename',
    'union', 'unsigned', 'using', 'virtual', 'void', 'volatile', 'requires', 'concept',
}

# Global namespaces our code names without "::" in front. A nested namespace
# of the same name (ferrick::audio::testing) that a header of one file of a
# batch declares hides the global one from the files after it in the same
# enclosing namespace ("testing::Test" then means ferrick::audio::testing::Test),
# and a global "using namespace ferrick::audio;" in one of them makes it
# ambiguous everywhere after it.
SHADOWED = {'testing', 'std', 'Qt', 'QTest'}
NAMESPACE = re.compile(r'^\s*(?:inline\s+)?namespace\s+([\w:]+)\s*\{', re.M)

project = ''
solo_cache = {}
namespace_cache = {}


def read(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            return f.read()
    except OSError:
        return ''


def includes_solo_header(path, seen):
    """True when path, or a project header it includes, includes a solo header."""
    if path in solo_cache:
        return solo_cache[path]
    if path in seen:
        return False
    seen.add(path)
    text = read(path)
    answer = bool(SOLO_INCLUDES.search(text))
    if not answer:
        for name in INCLUDE.findall(text):
            for base in (os.path.dirname(path), os.path.join(project, 'src'), os.path.join(project, 'tests')):
                candidate = os.path.join(base, name)
                if os.path.isfile(candidate):
                    answer = includes_solo_header(candidate, seen)
                    break
            if answer:
                break
    solo_cache[path] = answer
    return answer


LEXICAL = re.compile(
    r'(?P<directive>^[ \t]*#(?:[^\n]*\\\n)*[^\n]*)'
    r'|//[^\n]*|/\*.*?\*/'
    r'|(?<![\w])R"(?P<delimiter>[^(\s]*)\(.*?\)(?P=delimiter)"'
    r'|"(?:\\.|[^"\\\n])*"'
    r"|(?<![\w])'(?:\\.|[^'\\\n])*'",
    re.M | re.S)


def nested_namespaces(path, seen):
    """The names of nested namespaces (not the outermost) that path and the
    project headers it includes declare."""
    if path in namespace_cache:
        return namespace_cache[path]
    if path in seen:
        return set()
    seen.add(path)
    text = read(path)
    names = set()
    for declared in NAMESPACE.findall(text):
        names.update(declared.split('::')[1:])
    for name in INCLUDE.findall(text):
        for base in (os.path.dirname(path), os.path.join(project, 'src'), os.path.join(project, 'tests')):
            candidate = os.path.join(base, name)
            if os.path.isfile(candidate):
                names |= nested_namespaces(candidate, seen)
                break
    namespace_cache[path] = names
    return names


def strip(text):
    """The code without comments, string and character literals; preprocessor
    lines are returned apart (with their continuations joined)."""
    directives = []

    def replace(m):
        if m.group('directive'):
            directives.append(m.group('directive').replace('\\\n', ' '))
            return '\n'
        if m.group(0).startswith('/'):
            return ' '
        return ' "" '
    return LEXICAL.sub(replace, text), directives


def declared_name(statement):
    """The name a namespace-scope statement declares, or None."""
    toks = list(statement)
    # Drop template headers and attributes.
    while toks and toks[0] in ('template', '[['):
        if toks[0] == '[[':
            end = toks.index(']]') if ']]' in toks else len(toks) - 1
            toks = toks[end + 1:]
            continue
        depth, k = 0, 1
        while k < len(toks):
            if toks[k] == '<':
                depth += 1
            elif toks[k] == '>':
                depth -= 1
                if depth == 0:
                    break
            k += 1
        toks = toks[k + 1:]
    if not toks:
        return None
    if toks[0] == 'using':
        if len(toks) > 1 and toks[1] == 'namespace':
            return None
        if len(toks) > 2 and toks[2] == '=':
            return toks[1]
        # A using-declaration may stand in several files of a batch; it clashes
        # only with a declaration of the name ("using:" keeps it apart).
        last = toks[-2] if toks[-1] in (';', '{') and len(toks) > 1 else toks[-1]
        return 'using:' + last if re.match(r'[A-Za-z_]\w*$', last) else None
    if toks[0] == 'typedef':
        names = [t for t in toks if re.match(r'[A-Za-z_]\w*$', t) and t not in KEYWORDS]
        return names[-1] if names else None
    for k, t in enumerate(toks):
        if t in ('class', 'struct', 'union', 'enum'):
            rest = [x for x in toks[k + 1:] if x not in ('class', 'struct', 'final')]
            if rest and rest[0] == '[[':
                rest = rest[rest.index(']]') + 1:] if ']]' in rest else []
            if rest and re.match(r'[A-Za-z_]\w*$', rest[0]) and (len(rest) < 2 or rest[1] != '::'):
                return rest[0]
            return None
        if t not in KEYWORDS:
            break
    depth = 0
    for k, t in enumerate(toks):
        if t == '<':
            depth += 1
        elif t == '>':
            depth = max(0, depth - 1)
        elif depth == 0 and t in ('(', '=', '[', '{', ';'):
            if k == 0:
                return None
            name = toks[k - 1]
            if not re.match(r'[A-Za-z_]\w*$', name) or name in KEYWORDS:
                return None
            if k >= 2 and toks[k - 2] in ('::', '~', 'operator'):
                return None
            if t == '(' and k == 1:
                return None  # a macro call such as TEST(...) or Q_DECLARE_METATYPE(...)
            if t == '(' and name == 'PrintTo':
                return printer_name(toks[k + 1:])
            return name
    return None


def printer_name(params):
    """GoogleTest's printers are overloads of one name, PrintTo, each for a
    test's own row type: two clash only when they print the same type, so the
    name they declare carries that type ("PrintTo(const Row&)")."""
    first = []
    depth = 0
    for t in params:
        if depth == 0 and t in (',', ')'):
            break
        depth += {'<': 1, '(': 1, '>': -1}.get(t, 0)
        first.append(t)
    # The parameter's own name, when it has one, is no part of the type.
    if len(first) >= 2 and re.match(r'[A-Za-z_]\w*$', first[-1]) and (
            first[-2] in ('&', '*') or re.match(r'[A-Za-z_>]\w*$', first[-2])) and first[-1] not in KEYWORDS:
        first = first[:-1]
    return 'PrintTo(' + ' '.join(first) + ')'


class Names:
    """What a source (or a batch) brings into a batch: the names it declares at
    namespace scope, the macros it defines, every identifier its code uses (a
    macro changes any later use of its name, not only declarations) and the
    global names its nested namespaces hide (see SHADOWED)."""

    def __init__(self, declared=(), macros=(), used=(), shadows=()):
        declared = set(declared)
        self.usings = {name[len('using:'):] for name in declared if name.startswith('using:')}
        self.declared = {name for name in declared if not name.startswith('using:')}
        self.macros, self.used, self.shadows = set(macros), set(used), set(shadows)

    def clash(self, other):
        return ((self.declared & (other.declared | other.usings)) | (self.usings & other.declared)
                | (self.macros & other.used) | (other.macros & self.used)
                | (self.shadows & other.used) | (other.shadows & self.used))

    def add(self, other):
        self.usings |= other.usings
        self.declared |= other.declared
        self.macros |= other.macros
        self.used |= other.used
        self.shadows |= other.shadows


def names_of(path):
    """The Names of one source."""
    code, directives = strip(read(path))
    macros = set()
    for d in directives:
        m = re.match(r'#\s*define\s+(\w+)', d)
        if m:
            macros.add(m.group(1))
    toks = TOKEN.findall(code)
    return Names(declared_names(toks), macros, (t for t in toks if t[0].isalpha() or t[0] == '_'),
                 nested_namespaces(path, set()) & SHADOWED)


def outside_parentheses(toks):
    """The tokens of a statement that stand outside any parentheses."""
    depth = 0
    outside = []
    for t in toks:
        if t == '(':
            depth += 1
        elif t == ')':
            depth = max(0, depth - 1)
        elif depth == 0:
            outside.append(t)
    return outside


def declared_names(toks):
    """The names the tokens of a source declare at namespace scope."""
    names = set()
    statement = []
    i, n = 0, len(toks)
    while i < n:
        t = toks[i]
        if t == ';':
            if statement and not (statement[0] in ('class', 'struct') and len(statement) == 2):
                name = declared_name(statement + [';'])
                if name:
                    names.add(name)
            statement = []
        elif t == '{':
            first = [x for x in statement if x != 'inline']
            if (first and first[0] == 'namespace') or (len(first) >= 2 and first[0] == 'extern' and first[1] == '"'):
                statement = []
            else:
                name = declared_name(statement + ['{'])
                if name:
                    names.add(name)
                depth = 1
                i += 1
                while i < n and depth:
                    if toks[i] == '{':
                        depth += 1
                    elif toks[i] == '}':
                        depth -= 1
                    i += 1
                # A type's body or a variable's braced value runs on to its ';'.
                # A default argument's '=' (inside the parentheses) makes no
                # variable of a function.
                kinds = {'class', 'struct', 'union', 'enum'}
                if kinds & set(statement) or '=' in outside_parentheses(statement):
                    statement.append('{}')  # runs on to its ';'
                else:
                    statement = []
                continue
        elif t == '}':
            statement = []
        else:
            statement.append(t)
        i += 1
    return names


def batches(size, sources):
    """(batch number or "solo", path) for each of one target's sources."""
    groups = []  # [Names, paths]
    for path in sources:
        if includes_solo_header(path, set()):
            yield 'solo', path
            continue
        names = names_of(path)
        for group in groups:
            if len(group[1]) < size and not group[0].clash(names):
                group[0].add(names)
                group[1].append(path)
                break
        else:
            groups.append([names, [path]])
    # A batch of one would only add a wrapper file.
    for number, (_, paths) in enumerate(groups):
        for path in paths:
            yield (number if len(paths) > 1 else 'solo'), path


def check(batches_file, stale_file):
    """Exits 1, and touches stale_file, when an edit made a batch of
    batches_file (this script's earlier answer) unable to compile together."""
    members = {}
    with open(batches_file) as f:
        for line in f:
            parts = line.rstrip('\n').split('\t')
            if len(parts) == 3 and parts[1] != 'solo':
                members.setdefault((parts[0], parts[1]), []).append(parts[2])
    for (target, _), paths in members.items():
        seen = Names()
        for path in paths:
            names = names_of(path)
            clash = seen.clash(names)
            if clash or includes_solo_header(path, set()):
                why = 'declares or uses ' + ', '.join(sorted(clash)) if clash else 'includes Xlib, XCB or GTK'
                print(f'unity batches: {path} now {why} like another file of its batch in {target};'
                      ' build again: the next run configures new batches', file=sys.stderr)
                with open(stale_file, 'a') as f:
                    f.write(f'{path}\n')
                return 1
            seen.add(names)
    return 0


def main():
    global project
    if sys.argv[1] == '--check':
        project = sys.argv[2]
        sys.exit(check(sys.argv[3], sys.argv[4]))
    size = max(1, int(sys.argv[1]))
    project = sys.argv[2]
    targets = {}
    with open(sys.argv[3]) as f:
        for line in f:
            if '\t' in line:
                target, path = line.rstrip('\n').split('\t', 1)
                targets.setdefault(target, []).append(path)
    # A source of several targets stays out of batches: its properties (being
    # compiled, or only included by a batch) are shared by those targets.
    seen = {}
    for sources in targets.values():
        for path in set(sources):
            seen[path] = seen.get(path, 0) + 1
    for target, sources in targets.items():
        for path in sources:
            if seen[path] > 1:
                print(f'{target}\tsolo\t{path}')
        for batch, path in batches(size, [p for p in sources if seen[p] == 1]):
            print(f'{target}\t{batch}\t{path}')


if __name__ == '__main__':
    main()
