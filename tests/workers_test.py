#!/usr/bin/env python3
# Logs read by several workers, in pieces side by side, end exactly as one worker leaves
# them: LOGTALY runs on each board with every processor it may use and again under
# `taskset -c 0` (one worker), in the same directory with the same environment and a
# frozen clock, and every file either run leaves, its console output (standard output
# and error in one stream, so a warning's place among the node lines counts) and its exit
# status must be the same.
#
#   The boards: the sample board of examples/, and two small generated ones, one of each
#   log style, with door tallies and the Debug run log (many lines waiting in each
#   piece), some logs with lines before their first date line (one of them
#   opening a call there, one log with no date line at all), a node whose log is a
#   directory (a warning from a worker) and, with Overwrite off, the trimmed copies.
#
# usage: workers_test.py --build DIR [--sanitized]
import os
import shutil
import subprocess
import sys
import time

import harness

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def sample_board(programs, drive):
    """The board examples/run builds, on drive C: (`drive`), run in C:\\RA."""
    board = os.path.join(drive, "RA")
    examples = os.path.join(SOURCE, "examples", "board")
    os.makedirs(os.path.join(board, "TXTFILES"))
    os.makedirs(os.path.join(board, "MENUS"))
    for name in ("logtaly.cfg", "RABATCH.BAT"):
        shutil.copy(os.path.join(examples, name), board)
    tools = os.path.join(programs.build_dir, "tools")
    subprocess.run([os.path.join(tools, "make_config_ra"), "--from", os.path.join(examples, "CONFIG.RA.txt"),
                    "--out", os.path.join(board, "CONFIG.RA")], check=True, stdout=subprocess.DEVNULL)
    for description in sorted(os.listdir(os.path.join(examples, "menus"))):
        subprocess.run([os.path.join(tools, "make_menu"), "--from", os.path.join(examples, "menus", description),
                        "--out", os.path.join(board, "MENUS", description[:-4] + ".MNU")],
                       check=True, stdout=subprocess.DEVNULL)
    harness.make_board(programs, board, nodes=4, megabytes=0.6, seed=1994,
                       extra=["--span-days", "42", "--days", "30"])
    return board


def prepend(path, lines):
    data = harness.read(path)
    harness.write(path, b"".join(line + b"\r\n" for line in lines) + data)


def generated_board(programs, drive, style):
    """Six nodes in C:\\RA: compact beside logtaly.cfg (Last_Node, trimming), or expanded
    through CONFIG.RA (trimmed copies kept). Returns the directory LOGTALY runs in."""
    board = os.path.join(drive, "RA")
    os.makedirs(board)
    through_config = style == "expanded"
    extra = ["--doors", "--log-mode", "Debug", "--overwrite", "False" if through_config else "True"]
    extra += ["--config-ra"] if through_config else []
    harness.make_board(programs, board, nodes=6, megabytes=3, seed=11, style=style, extra=extra)
    stamp = "+ 21:10:00  " if style == "compact" else "+ 22 Dec 21:10:00      "
    later = "+ 21:40:00  " if style == "compact" else "+ 22 Dec 21:40:00      "
    # Lines before the first date line: noise and a stray line; a call; a log of one call
    # and nothing else.
    prepend(os.path.join(board, "RA2.LOG"), [(stamp + "Processed by RAFILE").encode(), b"  a stray line"])
    prepend(os.path.join(board, "RA4.LOG"), [(stamp + "Early Bird on-line at 2400 bps").encode(),
                                             (stamp + "Reason for chat : hello").encode(),
                                             (later + "Early Bird off-line").encode()])
    harness.write(os.path.join(board, "RA5.LOG"), (stamp + "Lone Caller on-line at 9600 bps\r\n" +
                                                   later + "Lone Caller off-line\r\n").encode())
    # A node whose log is no file, and one with data after an end-of-file byte (which is
    # not trimmed): warned about by their workers, each in its place among the node lines.
    os.remove(os.path.join(board, "RA3.LOG"))
    os.mkdir(os.path.join(board, "RA3.LOG"))
    with open(os.path.join(board, "RA6.LOG"), "ab") as f:
        f.write(b"\x1a" + (stamp + "After The End on-line at 300 bps\r\n").encode())
    return board


def compare(programs, work, name, make, clock):
    pristine = os.path.join(work, name, "pristine")
    trial = os.path.join(work, name, "trial")
    run_dir = os.path.relpath(make(programs, os.path.join(pristine, "c")), pristine)
    env = harness.program_env(programs, extra={"LOGTALY_DRIVE_C": os.path.join(trial, "c"), **clock})
    outcomes = []
    for prefix in ([], ["taskset", "-c", "0"]):
        harness.copy_board(pristine, trial)
        result = subprocess.run(prefix + [programs.logtaly], cwd=os.path.join(trial, run_dir), env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=60)
        if result.returncode not in (0, 2):
            raise AssertionError(f"{name}: {' '.join(prefix) or 'all processors'}: exit {result.returncode}:"
                                 f" {result.stdout[-2000:]!r}")
        outcomes.append((result.returncode, result.stdout, harness.snapshot(trial)))
    (status_a, out_a, files_a), (status_b, out_b, files_b) = outcomes
    problems = []
    if status_a != status_b:
        problems.append(f"exit status {status_a} with every processor, {status_b} with one")
    if out_a != out_b:
        problems.append(f"console output differs:\n{out_a.decode('latin-1')}\n--- one worker:\n"
                        f"{out_b.decode('latin-1')}")
    for path in sorted(set(files_a) | set(files_b)):
        if files_a.get(path) != files_b.get(path):
            problems.append(f"{path} differs" if path in files_a and path in files_b else
                            f"{path} left by one run only")
    if problems:
        raise AssertionError(f"{name}:\n  " + "\n  ".join(problems))
    print(f"ok    {name}: {len(files_a)} files alike, exit status {status_a}")


def main():
    programs, _ = harness.parse_args(sys.argv)
    programs.require(programs.logtaly, programs.make_board, programs.make_config_ra)
    if shutil.which("taskset") is None or len(os.sched_getaffinity(0)) < 2:
        print("skipped: needs taskset and at least two processors")
        return harness.SKIP
    if not os.path.exists(harness.FAKETIME_LIBRARY):
        print("skipped: needs libfaketime (tools/install_deps --tests)")
        return harness.SKIP
    clock = {"FAKETIME_NO_CACHE": "1"}
    work = harness.new_work_dir("workers")
    try:
        compare(programs, work, "sample", sample_board, clock)
        compare(programs, work, "compact", lambda p, d: generated_board(p, d, "compact"), clock)
        compare(programs, work, "expanded", lambda p, d: generated_board(p, d, "expanded"), clock)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
