#!/usr/bin/env python3
"""Figures of the source tree's structure: program-wide globals written from outside the folder
that declares them, include cycles that span folders, and the largest files.
Usage: scripts/house-figures.py [src-folder]"""
import os
import re
import sys

src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'src')
src = os.path.abspath(src)

files = {}
for root, _, names in os.walk(src):
    for name in names:
        if name.endswith(('.cpp', '.h')):
            path = os.path.join(root, name)
            files[os.path.relpath(path, src)] = open(path, encoding='utf-8').read()


def folder(rel):
    return rel.split('/')[0] if '/' in rel else rel


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


code = {rel: strip_comments(text) for rel, text in files.items()}

# ---- Globals written from outside their folder -------------------------------------------------
declared = {}
for rel, text in code.items():
    if rel.endswith('.h'):
        for m in re.finditer(r'^\s*extern\b[^;(]*?\b(g_\w+)\s*(\[[^\]]*\])?\s*;', text, re.M):
            declared[m.group(1)] = folder(rel)

write_ops = (r'(\[[^\]]*\])*(\.\w+)*\s*(=(?!=)|\+=|-=|\|=|&=|\^=|\+\+|--)'
             r'|(\[[^\]]*\])*\.(store|exchange|fetch_add|fetch_sub|fetch_or|fetch_and|compare_exchange_\w+|Set|Clear|Take|fill)\s*\(')
outside = {}
for name, home in declared.items():
    pattern = re.compile(r'(?<![\w.>])(\+\+|--)?' + re.escape(name) + r'\b(?!\s*\()(' + write_ops + ')?')
    for rel, text in code.items():
        if folder(rel) == home:
            continue
        for m in pattern.finditer(text):
            if m.group(1) or m.group(2):
                # a declaration (extern) or a definition is no write
                line = text[text.rfind('\n', 0, m.start()) + 1:text.find('\n', m.end())]
                if re.match(r'\s*extern\b', line):
                    continue
                outside.setdefault(name, set()).add(folder(rel))
                break

print(f'globals declared in headers: {len(declared)}')
print(f'globals written from outside their folder: {len(outside)}')
for name in sorted(outside):
    print(f'  {name} ({declared[name]}) written in {", ".join(sorted(outside[name]))}')

# ---- Include cycles across folders ------------------------------------------------------------
def module(rel):
    return os.path.splitext(rel)[0]


edges = {}
for rel, text in files.items():
    a = module(rel)
    edges.setdefault(a, set())
    for m in re.finditer(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
        target = m.group(1)
        if target in files:
            b = module(target)
        elif os.path.join(os.path.dirname(rel), target) in files:
            b = module(os.path.join(os.path.dirname(rel), target))
        else:
            continue
        if b != a:
            edges[a].add(b)

index, low, stack, on_stack, sccs = {}, {}, [], set(), []
counter = [0]
sys.setrecursionlimit(10000)


def visit(v):
    index[v] = low[v] = counter[0]
    counter[0] += 1
    stack.append(v)
    on_stack.add(v)
    for w in edges.get(v, ()):
        if w not in index:
            visit(w)
            low[v] = min(low[v], low[w])
        elif w in on_stack:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop()
            on_stack.discard(w)
            comp.append(w)
            if w == v:
                break
        sccs.append(comp)


for v in list(edges):
    if v not in index:
        visit(v)
spanning = [c for c in sccs if len({folder(m) for m in c}) > 1]
print(f'include cycles across folders: {len(spanning)}')
for c in spanning:
    print(f'  {len(c)} modules in {", ".join(sorted({folder(m) for m in c}))}: {" ".join(sorted(c))}')

# ---- Largest files ----------------------------------------------------------------------------
sizes = sorted(((text.count('\n'), rel) for rel, text in files.items()), reverse=True)
print(f'files: {len(files)}, lines: {sum(n for n, _ in sizes)}')
print('largest files:')
for n, rel in sizes[:8]:
    print(f'  {n:5d} {rel}')
