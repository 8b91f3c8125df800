#!/usr/bin/env python3
"""Runs each pair NAME.io / NAME.lua (same algorithm, same printed result) on
our io and on Lua 5.4, at a size n and at 4n, and prints per pair: our time,
Lua's time, the ratio, each side's peak memory, and how our time grew from n
to 4n. Times are CPU seconds (user + system) of the interpreter's process
alone, which other work on a busy machine disturbs far less than wall time;
--wall measures wall time instead.
usage: run.py IO [LUA] [--repeat K] [--wall] [--only NAME,NAME...]"""
import os, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
# n per pair, chosen so that Lua runs n for 50 ms or more: below that,
# starting a process hides much of the difference
SIZES = {
    'loop': 4000000, 'fib': 29, 'sends': 1200000, 'objects': 400000, 'listsort': 200000,
    'map': 40000, 'strings': 100000, 'closures': 2000000, 'exceptions': 80000, 'mixed': 200000,
    'coroutines': 25000, 'switch': 600000, 'actors': 200000, 'concat': 40000, 'listops': 100,
}
# fib's work grows by about 4.2x per 3 steps of n: fib(n + 3) stands in for 4n
FOUR_N = {'fib': lambda n: n + 3}


def timed(cmd):
    """Seconds of one run (CPU, or wall with --wall), counted for the command
    alone (wait4: no wrapper process counts), and its output."""
    with tempfile.TemporaryFile() as stdout:
        start = time.perf_counter()
        p = subprocess.Popen(cmd, stdout=stdout, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(p.pid, 0)
        elapsed = time.perf_counter() - start
        stdout.seek(0)
        out = stdout.read().decode(errors='replace')
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit('%s failed:\n%s' % (' '.join(cmd), out))
    return (elapsed if WALL else usage.ru_utime + usage.ru_stime), out.strip()


def peak_mb(cmd):
    """Peak resident MB of one run, from GNU time: a process forked from this
    one would count the interpreter's own pages in its peak."""
    with tempfile.NamedTemporaryFile() as mem:
        subprocess.run(['/usr/bin/time', '-f', '%M', '-o', mem.name] + cmd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        return int(open(mem.name).read().split()[-1]) / 1024.0


def run(cmd):
    """Best time of REPEAT runs, peak resident MB, output."""
    runs = [timed(cmd) for _ in range(REPEAT)]
    return min(t for t, _ in runs), peak_mb(cmd), runs[-1][1]


def main():
    global REPEAT, WALL
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    REPEAT = 3
    WALL = '--wall' in sys.argv
    if '--repeat' in sys.argv:
        REPEAT = int(sys.argv[sys.argv.index('--repeat') + 1])
        args = [a for a in args if a != str(REPEAT)]
    only = None
    if '--only' in sys.argv:
        only = sys.argv[sys.argv.index('--only') + 1].split(',')
        args = [a for a in args if a != sys.argv[sys.argv.index('--only') + 1]]
    io = os.path.abspath(args[0]) if args else 'io'
    lua = args[1] if len(args) > 1 else 'lua5.4'
    print('%-11s %9s %9s %9s %6s %9s %9s %7s' % ('pair', 'n', 'io s', 'lua s', 'ratio', 'io MB', 'lua MB', '4n/n'))
    worst = 0.0
    for name, n in SIZES.items():
        if only and name not in only:
            continue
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
