#!/usr/bin/env python3
# A run started by hand on a terminal ends as one read in turn: LOGTALY runs through a
# pseudo-terminal (80x25) with every processor it may use, where the workers read the logs
# and the display is drawn from what they commit, and again under `taskset -c 0`, where
# the nodes are read one at a time as the display always was. Once the escape sequences
# are applied, the final screen must be the same, and so must every file and the status,
# with each progress display (baton, percent, bar).
#
#   The boards: the sample board of examples/, and the compact board of workers_test.py
#   (warnings from workers among the node lines, lines before a first date line).
#
# usage: terminal_test.py --build DIR [--sanitized]
import fcntl
import os
import pty
import re
import select
import shutil
import struct
import subprocess
import sys
import termios

import harness
import workers_test

ROWS, COLUMNS = 25, 80


def run_on_terminal(args, cwd, env, timeout=60):
    """Runs a program with its standard output and error on a new pseudo-terminal;
    returns its exit status and every byte it wrote there."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    process = subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=slave,
                               stderr=slave, start_new_session=True)
    os.close(slave)
    output = bytearray()
    while True:
        ready, _, _ = select.select([master], [], [], timeout * harness.TIME_SCALE)
        if not ready:
            process.kill()
            raise AssertionError(f"{args[-1]} did not end within {timeout} s on a terminal")
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: every writer of the terminal has closed it
            break
        if not chunk:
            break
        output += chunk
    os.close(master)
    return process.wait(timeout=timeout), bytes(output)


def screen_of(output):
    """The 80x25 screen a VT terminal shows after `output` (UTF-8): cursor placement,
    clearing, line ends, the bell, autowrap at column 80 and scrolling."""
    screen = [[" "] * COLUMNS for _ in range(ROWS)]
    row = column = 0
    text = output.decode("utf-8")
    i = 0

    def line_feed():
        nonlocal row
        if row == ROWS - 1:
            screen.pop(0)
            screen.append([" "] * COLUMNS)
        else:
            row += 1

    while i < len(text):
        c = text[i]
        i += 1
        if c == "\x1b":
            if i >= len(text) or text[i] != "[":
                raise AssertionError(f"an escape sequence this test does not know: {text[i - 1:i + 8]!r}")
            end = i + 1
            while not text[end].isalpha():
                end += 1
            parameters, final = text[i + 1:end], text[end]
            i = end + 1
            if final == "H":
                numbers = [int(n) if n else 1 for n in parameters.split(";")] if parameters else [1, 1]
                row, column = min(numbers[0], ROWS) - 1, min(numbers[1] if len(numbers) > 1 else 1, COLUMNS) - 1
            elif final == "J" and parameters == "2":
                screen = [[" "] * COLUMNS for _ in range(ROWS)]
            else:
                raise AssertionError(f"an escape sequence this test does not know: ESC[{parameters}{final}")
        elif c == "\r":
            column = 0
        elif c == "\n":
            line_feed()
        elif c == "\a":
            pass
        else:
            if column == COLUMNS:
                column = 0
                line_feed()
            screen[row][column] = c
            column += 1
    return "\n".join("".join(line).rstrip() for line in screen).rstrip("\n")


def set_progress(board, mode):
    cfg = os.path.join(board, "logtaly.cfg")
    lines = harness.read(cfg).split(b"\r\n")
    lines = [b"Progress_Display=" + mode.encode() if line.lower().startswith(b"progress_display=") else line
             for line in lines]
    harness.write(cfg, b"\r\n".join(lines))


def compare(programs, work, name, make, mode, clock):
    pristine = os.path.join(work, name, "pristine")
    trial = os.path.join(work, name, "trial")
    shutil.rmtree(os.path.join(work, name), ignore_errors=True)
    board = make(programs, os.path.join(pristine, "c"))
    set_progress(board, mode)
    run_dir = os.path.relpath(board, pristine)
    env = harness.program_env(programs, extra={"LOGTALY_DRIVE_C": os.path.join(trial, "c"), "TERM": "xterm",
                                               "LANG": "C.UTF-8", **clock})
    outcomes = []
    for prefix in ([], ["taskset", "-c", "0"]):
        harness.copy_board(pristine, trial)
        status, output = run_on_terminal(prefix + [programs.logtaly], os.path.join(trial, run_dir), env)
        if status not in (0, 2):
            raise AssertionError(f"{name} {mode}: {' '.join(prefix) or 'all processors'}: exit {status}:"
                                 f" {output[-2000:]!r}")
        # The screen the pass leaves, before the reports clear it: its last node's line.
        during = screen_of(output[:output.rfind(b"\x1b[H\x1b[2J")])
        last_node = re.findall(r"Processing node ?(\d+)'s log file", during)
        outcomes.append((status, screen_of(output), harness.snapshot(trial), last_node))
    (status_a, screen_a, files_a, node_a), (status_b, screen_b, files_b, node_b) = outcomes
    problems = []
    if status_a != status_b:
        problems.append(f"exit status {status_a} with every processor, {status_b} with one")
    if screen_a != screen_b:
        problems.append(f"the final screen differs:\n{screen_a}\n--- read in turn:\n{screen_b}")
    if not node_a or node_a != node_b:
        problems.append(f"the pass's screen shows node {node_a} with every processor, {node_b} with one")
    for path in sorted(set(files_a) | set(files_b)):
        if files_a.get(path) != files_b.get(path):
            problems.append(f"{path} differs" if path in files_a and path in files_b else
                            f"{path} left by one run only")
    if problems:
        raise AssertionError(f"{name} {mode}:\n  " + "\n  ".join(problems))
    shown = len([line for line in screen_a.split("\n") if line.strip()])
    print(f"ok    {name} {mode}: the same final screen ({shown} lines shown), {len(files_a)} files alike, exit status {status_a}")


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
    work = harness.new_work_dir("terminal")
    try:
        for mode in ("Baton", "Percent", "Bar"):
            compare(programs, work, "sample", workers_test.sample_board, mode, clock)
            compare(programs, work, "compact", lambda p, d: workers_test.generated_board(p, d, "compact"), mode,
                    clock)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
