#!/usr/bin/env python3
# A node that is still writing to its log while LOGTALY trims it: another process appends
# call lines to node 1's log (opening, writing and closing the file for each line, as a
# node does) from a moment spread over the run until the run has ended. Not one appended
# line may be lost: each must be in the log afterwards, the log must hold nothing but its
# own lines, and a log left untrimmed for it must be named in a warning.
#
# usage: live_log_test.py --build DIR [--sanitized]
import os
import shutil
import subprocess
import sys
import threading
import time

import harness

TRIALS = 12


def append_lines(path, stop, appended):
    n = 0
    while not stop.is_set():
        line = b"+ 23:59:%02d  Late Caller %d on-line at 2400 bps" % (n % 60, n)
        with open(path, "ab") as f:
            f.write(line + b"\r\n")
        appended.append(line)
        n += 1
        time.sleep(0.001)


def main():
    programs, _ = harness.parse_args(sys.argv)
    programs.require(programs.logtaly, programs.make_board)
    if programs.wine:
        # Wine, as Windows before 10, replaces no file that is open, so the trimmer lets
        # go of the old log just before the rename; what keeps a node's lines then is
        # Windows sharing, which a Linux process appending does not take part in. The
        # Windows file system's unit tests append to a log between its read and its
        # replace instead.
        print("skipped: the appending node would be a Linux process, outside Windows sharing")
        return harness.SKIP
    work = harness.new_work_dir("live-log")
    try:
        pristine = os.path.join(work, "pristine")
        os.mkdir(pristine)
        harness.make_board(programs, pristine, nodes=2, megabytes=20, seed=5)
        harness.write_cfg(pristine, last_node=2)
        env = harness.program_env(programs)
        reference = os.path.join(work, "reference")
        harness.copy_board(pristine, reference)
        started = time.monotonic()
        result = harness.run([programs.logtaly], reference, env, timeout=120)
        duration = time.monotonic() - started
        if result.returncode != 0:
            raise AssertionError(f"reference run: exit {result.returncode}\n{result.stderr.decode()}")

        trial_dir = os.path.join(work, "trial")
        left_alone = 0
        for trial in range(TRIALS):
            harness.copy_board(pristine, trial_dir)
            log = os.path.join(trial_dir, "RA1.LOG")
            original = harness.read(log)
            stop, appended = threading.Event(), []
            process = subprocess.Popen([programs.logtaly], cwd=trial_dir, env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            time.sleep(duration * trial / TRIALS)
            writer = threading.Thread(target=append_lines, args=(log, stop, appended))
            writer.start()
            try:
                _, err = process.communicate(timeout=120)
            finally:
                stop.set()
                writer.join()
            what = f"trial {trial} (appending from {duration * trial / TRIALS:.3f} s)"
            if process.returncode not in (0, 2):
                raise AssertionError(f"{what}: exit {process.returncode}\n{err.decode()}")
            final = harness.read(log)
            lines = set(harness.split_lines(final))
            lost = [line for line in appended if line not in lines]
            if lost:
                raise AssertionError(f"{what}: {len(lost)} of {len(appended)} appended lines lost, "
                                     f"first {lost[0]!r}; standard error: {err.decode()}")
            if not harness.is_trimmed_from(final, original + b"".join(l + b"\r\n" for l in appended)):
                raise AssertionError(f"{what}: RA1.LOG holds lines that were never in it")
            if final.startswith(original):
                left_alone += 1
                if process.returncode != 2 or b"RA1.LOG" not in err:
                    raise AssertionError(f"{what}: RA1.LOG left untrimmed without a warning naming it")
        print(f"{TRIALS} trials, no appended line lost; RA1.LOG left untrimmed in {left_alone}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
