#!/usr/bin/env python3
"""Runs the catalogue's examples of the addons built here (the rows of
examples.tsv whose code starts by naming one of them) on a runner that loads
them, as catalogue-examples runs a row: a one-line script, writeln() around
it unless it prints, TZ=UTC, in a fresh empty folder; output and errors
compared with the row's text.

usage: examples.py --io RUNNER --addons NAME... [--expect FILE] [--show]
  --expect FILE  rows that are known to differ, one code line each, with the
                 reason on the line before (# ...): any other difference, or
                 a listed row that matches, fails
  --show         list every row that differs"""
import argparse, os, subprocess, sys, tempfile

TSV = os.environ.get('IO_EXAMPLES', '/work/shared/io-core/examples.tsv')


def script(expr):
    if expr.startswith(('writeln(', 'write(')) or 'println' in expr or ' writeln(' in expr:
        return expr
    return 'writeln(' + expr + ')'


def run(io, expr):
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, 't.io'), 'w') as fh:
            fh.write(script(expr) + '\n')
        try:
            p = subprocess.run([io, 't.io'], cwd=work, capture_output=True, text=True, errors='replace',
                               timeout=20, env=dict(os.environ, TZ='UTC'))
            return (p.stdout + p.stderr).rstrip('\n')
        except subprocess.TimeoutExpired:
            return '<no answer in 20 s>'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--io', required=True)
    ap.add_argument('--addons', nargs='+', required=True)
    ap.add_argument('--expect')
    ap.add_argument('--show', action='store_true')
    a = ap.parse_args()
    if not os.path.exists(TSV):
        print('no catalogue at ' + TSV + '; skipped')
        return 0
    known = set()
    if a.expect:
        known = {l.rstrip('\n') for l in open(a.expect) if l.strip() and not l.startswith('#')}
    rows = [l.rstrip('\n').split('\t') for l in open(TSV) if not l.startswith('#')]
    rows = [(e, w) for f, e, w in rows if f == 'Addons.md' and e.startswith(tuple(n + ';' for n in a.addons))]
    passed, bad = 0, []
    for expr, want in rows:
        got = run(os.path.abspath(a.io), expr)
        ok = got == want
        passed += ok
        if ok == (expr in known):
            bad.append((expr, want, got))
        if not ok and a.show:
            print('%s\n  want: %s\n  got:  %s' % (expr, want, got.replace('\n', ' / ')[:300]))
    print('%d/%d examples print the expected text' % (passed, len(rows)))
    for expr, want, got in bad:
        print('%s: %s\n  want: %s\n  got:  %s' % ('listed as differing but matches' if expr in known else 'differs',
                                                expr, want, got.replace('\n', ' / ')[:300]))
    return 1 if bad else 0


sys.exit(main())
