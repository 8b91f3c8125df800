#!/usr/bin/env python3
"""Runs each pair NAME.io / NAME.lua (same algorithm, same printed result) on
our io and on Lua 5.4, at a size n and at 4n, and prints per pair: our time,
Lua's time, the ratio, each side's peak memory, and how our time grew from n
to 4n. Times are CPU seconds (user + system), which other work on a busy
machine disturbs far less than wall time; --wall measures wall time instead.
usage: run.py IO [LUA] [--repeat K] [--wall]"""
import os, resource, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = {  # n per pair, chosen so that n runs for a fraction of a second
    'loop': 1000000, 'fib': 24, 'sends': 300000, 'objects': 100000, 'listsort': 50000,
    'map': 20000, 'strings': 50000, 'closures': 300000, 'exceptions': 20000, 'mixed': 50000,
    'coroutines': 25000, 'switch': 300000,
}
# fib's work grows by about 4.2x per 3 steps of n: fib(n + 3) stands in for 4n
FOUR_N = {'fib': lambda n: n + 3}


def cpu_seconds():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run(cmd):
    """Best time of REPEAT runs, peak resident MB (GNU time's %M of the
    command alone), output."""
    best, peak, out = None, 0, None
    clock = time.perf_counter if WALL else cpu_seconds
    for _ in range(REPEAT):
        with tempfile.NamedTemporaryFile() as mem:
            start = clock()
            p = subprocess.run(['/usr/bin/time', '-f', '%M', '-o', mem.name] + cmd,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            elapsed = clock() - start
            kb = int(open(mem.name).read().split()[-1] or 0) if p.returncode == 0 else 0
        if p.returncode != 0:
            sys.exit('%s failed:\n%s' % (' '.join(cmd), p.stdout.decode(errors='replace')))
        best = elapsed if best is None else min(best, elapsed)
        peak = max(peak, kb)
        out = p.stdout
    return best, peak / 1024.0, out.decode(errors='replace').strip()


def main():
    global REPEAT, WALL
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    REPEAT = 3
    WALL = '--wall' in sys.argv
    if '--repeat' in sys.argv:
        REPEAT = int(sys.argv[sys.argv.index('--repeat') + 1])
        args = [a for a in args if a != str(REPEAT)]
    io = os.path.abspath(args[0]) if args else 'io'
    lua = args[1] if len(args) > 1 else 'lua5.4'
    print('%-11s %9s %9s %9s %6s %9s %9s %7s' % ('pair', 'n', 'io s', 'lua s', 'ratio', 'io MB', 'lua MB', '4n/n'))
    worst = 0.0
    for name, n in SIZES.items():
        io_script, lua_script = os.path.join(HERE, name + '.io'), os.path.join(HERE, name + '.lua')
        rows = []
        for size in (n, FOUR_N.get(name, lambda k: 4 * k)(n)):
            t_io, m_io, o_io = run([io, io_script, str(size)])
            t_lua, m_lua, o_lua = run([lua, lua_script, str(size)])
            if o_io != o_lua:
                sys.exit('%s at %d prints %r on io and %r on Lua' % (name, size, o_io, o_lua))
            rows.append((size, t_io, t_lua, m_io, m_lua))
        growth = rows[1][1] / rows[0][1]
        for i, (size, t_io, t_lua, m_io, m_lua) in enumerate(rows):
            ratio = t_io / t_lua
            worst = max(worst, ratio)
            print('%-11s %9d %9.3f %9.3f %6.1f %9.1f %9.1f %7s' % (
                name if i == 0 else '', size, t_io, t_lua, ratio, m_io, m_lua, '%.1f' % growth if i else ''))
    print('worst ratio: %.1f' % worst)


main()
