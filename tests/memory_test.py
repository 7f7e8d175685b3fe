#!/usr/bin/env python3
# LOGTALY's peak memory stays under 32 MiB with several workers, whatever the run log's
# mode and the length of the lines: each board runs with every processor the process may
# use (up to eight workers) under a frozen clock, its peak resident memory taken by
# /usr/bin/time; and it leaves every file, its console output and
# its exit status as a run with one worker (`taskset -c 0`) leaves them.
#
#   The boards: a Debug run log (each call's lines in detail, more bytes than the logs'
#   own, wait in every piece until its turn), and lines of 1 to 3 MiB among short ones
#   (longer than a worker's reading block), in Summary mode and in Debug mode.
#
# usage: memory_test.py --build DIR [--sanitized]
import os
import random
import shutil
import subprocess
import sys

import harness

PEAK_LIMIT_KIB = 32 << 10
TIME = "/usr/bin/time"


def add_long_lines(board, every, seed):
    """After every `every`-th "Calling from" line of each log, a comment line of 1 to 3 MiB."""
    rnd = random.Random(seed)
    for name in sorted(os.listdir(board)):
        if not name.upper().endswith(".LOG"):
            continue
        path = os.path.join(board, name)
        lines = harness.read(path).split(b"\r\n")
        out, calls = [], 0
        for line in lines:
            out.append(line)
            if b"Calling from" in line:
                calls += 1
                if calls % every == 0:
                    words = bytes(rnd.choice(b"abcdefgh ") for _ in range(64))
                    size = rnd.randint(1 << 20, 3 << 20)
                    out.append(line[:12] + b"Comment " + words * (size // len(words)))
        harness.write(path, b"\r\n".join(out))


def make(programs, board, mode, megabytes, nodes, long_every):
    os.makedirs(board)
    harness.make_board(programs, board, nodes=nodes, megabytes=megabytes, seed=7,
                       extra=["--cfg", "--doors", "--log-mode", mode])
    if long_every:
        add_long_lines(board, long_every, seed=3)


def run_measured(programs, prefix, board, env):
    """Runs LOGTALY in `board`; returns its exit status, its console output and its peak
    resident memory in KiB, as /usr/bin/time reads it from the kernel (a process forked
    from this one would count this one's memory until it starts the program)."""
    peak_file = os.path.join(os.path.dirname(board), "peak.txt")
    result = subprocess.run([TIME, "-f", "%M", "-o", peak_file] + prefix + [programs.logtaly],
                            cwd=board, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=60 * harness.TIME_SCALE)
    peak = int(harness.read(peak_file).split()[-1])
    os.remove(peak_file)
    return result.returncode, result.stdout, peak


def check(programs, work, name, mode, megabytes, nodes, long_every):
    pristine = os.path.join(work, name, "pristine")
    trial = os.path.join(work, name, "trial")
    make(programs, os.path.join(pristine, "c", "RA"), mode, megabytes, nodes, long_every)
    env = harness.program_env(programs, extra={"LOGTALY_DRIVE_C": os.path.join(trial, "c"),
                                               "FAKETIME_NO_CACHE": "1"})
    outcomes = []
    for prefix in ([], ["taskset", "-c", "0"]):
        harness.copy_board(pristine, trial)
        status, console, peak = run_measured(programs, prefix, os.path.join(trial, "c", "RA"), env)
        if status not in (0, 2):
            raise AssertionError(f"{name}: {' '.join(prefix) or 'every processor'}: exit {status}:"
                                 f" {console[-2000:]!r}")
        outcomes.append((status, console, harness.snapshot(trial), peak))
    (status_a, out_a, files_a, peak_a), (status_b, out_b, files_b, peak_b) = outcomes
    problems = []
    if not programs.sanitized and peak_a > PEAK_LIMIT_KIB:
        problems.append(f"peak memory {peak_a / 1024:.1f} MiB with every processor"
                        f" (one worker: {peak_b / 1024:.1f} MiB), over {PEAK_LIMIT_KIB >> 10} MiB")
    if status_a != status_b:
        problems.append(f"exit status {status_a} with every processor, {status_b} with one")
    if out_a != out_b:
        problems.append("console output differs from one worker's")
    for path in sorted(set(files_a) | set(files_b)):
        if files_a.get(path) != files_b.get(path):
            problems.append(f"{path} differs from one worker's")
    if problems:
        raise AssertionError(f"{name}:\n  " + "\n  ".join(problems))
    print(f"ok    {name}: peak {peak_a / 1024:.1f} MiB (one worker {peak_b / 1024:.1f} MiB),"
          f" {len(files_a)} files as one worker leaves them")


def main():
    programs, _ = harness.parse_args(sys.argv)
    programs.require(programs.logtaly, programs.make_board)
    if not os.access(TIME, os.X_OK):
        print("skipped: needs /usr/bin/time (tools/install_deps --tests)")
        return harness.SKIP
    if shutil.which("taskset") is None or len(os.sched_getaffinity(0)) < 2:
        print("skipped: needs taskset and at least two processors")
        return harness.SKIP
    if not os.path.exists(harness.FAKETIME_LIBRARY):
        print("skipped: needs libfaketime (tools/install_deps --tests)")
        return harness.SKIP
    if programs.sanitized:
        print("note: the sanitizers' memory is not the program's: the peak is not checked")
    work = harness.new_work_dir("memory")
    failures = []
    try:
        cases = [
            # name, run-log mode, megabytes, nodes, a long line after every n-th call (0: none)
            ("Debug run log", "Debug", 32, 8, 0),
            ("long lines", "Summary", 4, 4, 400),
            ("long lines, Debug run log", "Debug", 4, 4, 400),
        ]
        for name, mode, megabytes, nodes, long_every in cases:
            try:
                check(programs, work, name, mode, megabytes, nodes, long_every)
            except AssertionError as e:
                print(f"FAIL  {e}")
                failures.append(name)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
