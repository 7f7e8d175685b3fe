#!/usr/bin/env python3
# Kills the programs with SIGKILL at many moments and checks that nothing is lost.
#
#   logtaly: two boards of large generated logs (compact logs with LAST_NODE, expanded
#   logs through CONFIG.RA) are trimmed once to the end (the references), then, again and
#   again from the pristine boards, a run is killed at a moment spread over the reference
#   run's duration. Every node log must then be byte for byte either the
#   original or the reference's trimmed log, and a later complete run must succeed and
#   leave the reference's logs and no trimmed copy. The expanded board keeps an archive
#   (gzip): at the kill, a node's archive without a record of a pending append holds
#   nothing or the reference's; after the complete run it is the reference's, and for
#   every node the archive followed by the log holds each original line once, in order.
#
#   logtset: the dialogue is killed after each number of answers (and mid-answer); the
#   previous LOGTALY.CFG and its backup must stay intact. Ctrl-C and the end of the input
#   must leave them intact as well, and a complete dialogue must then replace the file.
#
# usage: crash_test.py --build DIR [--sanitized] logtaly|logtset
import gzip
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

import harness

TRIALS = 120
BOARD_MEGABYTES = 40
NODES = 4


class CrashBoard:
    """A board of large logs: compact logs beside logtaly.cfg (LAST_NODE), or expanded
    logs in C:\\RA found through CONFIG.RA. `root` holds everything a run may change."""

    def __init__(self, programs, work, name, style, through_config, archive=False):
        self.name = name
        self.pristine = os.path.join(work, name, "pristine")
        self.trial = os.path.join(work, name, "trial")
        run = os.path.join(self.pristine, "run")
        logs = os.path.join(self.pristine, "c", "RA") if through_config else run
        os.makedirs(run)
        os.makedirs(logs, exist_ok=True)
        harness.make_board(programs, logs, nodes=NODES, megabytes=BOARD_MEGABYTES / 2, seed=7, style=style)
        if through_config:
            harness.write(os.path.join(logs, "CONFIG.RA"), harness.config_ra_bytes("C:\\RA\\RA*N.LOG"))
        extra = ["Archive_Dir=ARCHIVE", "Archive_Compress=True"] if archive else []
        harness.write_cfg(run, last_node=None if through_config else NODES, extra_lines=extra)
        self.archive = archive
        self.logs = [os.path.relpath(os.path.join(logs, f"RA{k}.LOG"), self.pristine)
                     for k in range(1, NODES + 1)]
        self.original = self.digests(self.pristine)
        self.trimmed = None

    def digests(self, root):
        return [harness.digest(os.path.join(root, log)) if os.path.exists(os.path.join(root, log)) else None
                for log in self.logs]

    def archives(self, root):
        """Each node's archive, its months in order, inflated; None where an append is
        recorded as pending or a member is cut short."""
        top = os.path.join(root, "run", "ARCHIVE")
        months = sorted(os.listdir(top)) if os.path.isdir(top) else []
        found = []
        for k in range(1, NODES + 1):
            if os.path.exists(os.path.join(top, f"NODE{k}.ARC")):
                found.append(None)
                continue
            data = b""
            for month in months:
                path = os.path.join(top, month, f"RA{k}.LOG.GZ")
                if os.path.exists(path):
                    data += gzip.decompress(harness.read(path))
            found.append(data)
        return found

    def env(self, programs, root):
        return harness.program_env(programs, extra={"LOGTALY_DRIVE_C": os.path.join(root, "c")})

    def restore(self):
        harness.copy_board(self.pristine, self.trial)


def run_logtaly_to_end(programs, board, root):
    result = harness.run([programs.logtaly], os.path.join(root, "run"), board.env(programs, root), timeout=120)
    problem = harness.crashed(result)
    if problem or result.returncode != 0:
        raise AssertionError(f"{board.name}: complete run: exit {result.returncode} {problem or ''}\n"
                             f"{result.stdout.decode('latin-1')[-2000:]}{result.stderr.decode('latin-1')[-2000:]}")


def crash_logtaly(programs):
    programs.require(programs.logtaly, programs.make_board)
    work = harness.new_work_dir("crash")
    try:
        boards = [CrashBoard(programs, work, "compact", "compact", False),
                  CrashBoard(programs, work, "expanded", "expanded", True, archive=True)]
        # Complete-run times per board: the references' and, later, each trial's finishing
        # run, so the kill moments follow the machine's load as the test goes on.
        durations = []
        for board in boards:
            # Two complete runs, so one busy moment does not stretch or shrink the spread.
            reference = os.path.join(work, board.name, "reference")
            times = []
            for _ in range(2):
                harness.copy_board(board.pristine, reference)
                started = time.monotonic()
                run_logtaly_to_end(programs, board, reference)
                times.append(time.monotonic() - started)
            durations.append(times)
            board.trimmed = board.digests(reference)
            if board.archive:
                board.archived = board.archives(reference)
                for log, archived in zip(board.logs, board.archived):
                    original = harness.read(os.path.join(board.pristine, log))
                    trimmed = harness.read(os.path.join(reference, log))
                    # Archived: the log's first lines, as they were; kept: lines of the rest.
                    if not archived or not original.startswith(archived) \
                            or not harness.is_trimmed_from(trimmed, original[len(archived):]):
                        raise AssertionError(f"{board.name}: {log}: the archive ({len(archived or b'')} "
                                             f"bytes) and the log do not hold the original's lines once")
            changed = sum(a != b for a, b in zip(board.trimmed, board.original))
            if changed != NODES:
                raise AssertionError(f"{board.name}: the reference run trimmed only {changed} of {NODES} logs")
            print(f"{board.name}: reference run {statistics.median(times):.3f} s")

        killed = 0
        pending = 0  # archive appends recorded as pending at the kill
        states = {}  # how many logs were trimmed at the kill -> trials
        for trial in range(TRIALS):
            which = trial % len(boards)
            board, duration = boards[which], statistics.median(durations[which])
            board.restore()
            # Spread over the whole run and a little past its end, where the kill finds it done.
            delay = 1.3 * duration * (trial // len(boards) + 0.5) / (TRIALS // len(boards))
            process = subprocess.Popen([programs.logtaly], cwd=os.path.join(board.trial, "run"),
                                       env=board.env(programs, board.trial),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(delay)
            process.kill()
            status = process.wait()
            if status == -signal.SIGKILL:
                killed += 1
            what = f"{board.name} trial {trial} (kill after {delay:.3f} s)"
            trimmed_now = 0
            for log, now, original, trimmed in zip(board.logs, board.digests(board.trial),
                                                  board.original, board.trimmed):
                if now is None:
                    raise AssertionError(f"{what}: {log} is missing")
                if now == trimmed:
                    trimmed_now += 1
                elif now != original:
                    size = os.path.getsize(os.path.join(board.trial, log))
                    raise AssertionError(f"{what}: {log} is neither the original nor the trimmed log "
                                         f"({size} bytes)")
            states[trimmed_now] = states.get(trimmed_now, 0) + 1
            if board.archive:
                for log, now, original, archived in zip(board.logs, board.digests(board.trial),
                                                        board.original, board.archives(board.trial)):
                    want = b"" if now == original else board.archived[board.logs.index(log)]
                    pending += archived is None
                    if archived is not None and archived != want:
                        raise AssertionError(f"{what}: {log}: its archive holds {len(archived)} bytes, "
                                             f"not {len(want)}")
            # A later complete run ends the job the killed one began.
            started = time.monotonic()
            run_logtaly_to_end(programs, board, board.trial)
            durations[which].append(time.monotonic() - started)
            if board.digests(board.trial) != board.trimmed:
                raise AssertionError(f"{what}: after the complete run the logs differ from the "
                                     f"reference's trimmed logs")
            if board.archive and board.archives(board.trial) != board.archived:
                raise AssertionError(f"{what}: after the complete run the archives differ from the "
                                     f"reference's")
            left = [path for path in harness.files_named(board.trial, ".TMP")
                    if os.path.basename(path).upper().startswith("RA")]
            # An old log kept for its carry-over, and the carry-over's record, are gone too.
            left += [path for suffix in (".OLD", ".CRY") for path in harness.files_named(board.trial, suffix)
                     if os.path.basename(path).upper().startswith("RA")]
            if left:
                raise AssertionError(f"{what}: trimmed copies left after a complete run: {left}")
        print(f"{TRIALS} trials, {killed} killed while running; logs trimmed at the kill: "
              + ", ".join(f"{n} of {NODES}: {states[n]} trials" for n in sorted(states))
              + f"; archive appends pending at the kill: {pending}")
        if killed < TRIALS // 4:
            raise AssertionError(f"only {killed} of {TRIALS} runs were killed before they ended")
    finally:
        shutil.rmtree(work, ignore_errors=True)


# The answers of a complete dialogue on a board whose CONFIG.RA has "*N": nine questions,
# the batch file and its confirmation, and no Type 7 import.
def dialogue_answers():
    return [b"14", b"y", b"None", b"", b"", b"", b"", b"", b"",
            b"C:\\RA\\BBS.BAT", b"y", b"n"]


def setup_board(work, programs):
    board = os.path.join(work, "c", "RA")
    os.makedirs(board)
    harness.write(os.path.join(board, "CONFIG.RA"), harness.config_ra_bytes("C:\\RA\\RA*N.LOG"))
    harness.write(os.path.join(board, "BBS.BAT"),
                  b"@ECHO OFF\r\nIF ERRORLEVEL 34 GOTO LORD\r\nIF ERRORLEVEL 5 GOTO TRIVIA\r\n")
    run_dir = os.path.join(work, "run")
    os.mkdir(run_dir)
    env = harness.program_env(programs, extra={"LOGTALY_DRIVE_C": os.path.join(work, "c")})
    return run_dir, env


def check_config_intact(run_dir, previous, backup, what, complete=None):
    """LOGTALY.CFG is the previous file (or, when the dialogue may have ended, the complete
    new one); the backup is the old backup or a copy of the previous file."""
    cfg = os.path.join(run_dir, "LOGTALY.CFG")
    if not os.path.exists(cfg):
        raise AssertionError(f"{what}: LOGTALY.CFG is gone")
    if harness.read(cfg) not in (previous, complete):
        raise AssertionError(f"{what}: LOGTALY.CFG changed ({os.path.getsize(cfg)} bytes)")
    backup_path = os.path.join(run_dir, "logtaly.z$5")
    if os.path.exists(backup_path) and harness.read(backup_path) not in (backup, previous):
        raise AssertionError(f"{what}: the backup logtaly.z$5 is neither the old backup nor a copy "
                             f"of LOGTALY.CFG ({os.path.getsize(backup_path)} bytes)")


def complete_dialogue(programs, run_dir, env, previous, answers):
    """A complete dialogue replaces the file and keeps the previous one as the backup."""
    harness.write(os.path.join(run_dir, "LOGTALY.CFG"), previous)
    result = harness.run([programs.logtset], run_dir, env, timeout=30,
                         stdin_bytes=b"".join(a + b"\n" for a in answers))
    if result.returncode != 0 or harness.crashed(result):
        raise AssertionError(f"complete dialogue: exit {result.returncode}\n{result.stderr.decode()}")
    cfg = harness.read(os.path.join(run_dir, "LOGTALY.CFG"))
    if b"Number_of_Days=14\r\n" not in cfg or b"34=LORD\r\n" not in cfg:
        raise AssertionError("complete dialogue: LOGTALY.CFG lacks the answers")
    if harness.read(os.path.join(run_dir, "logtaly.z$5")) != previous:
        raise AssertionError("complete dialogue: logtaly.z$5 is not the previous configuration")
    return cfg


def crash_logtset(programs):
    programs.require(programs.logtset)
    work = harness.new_work_dir("crash-setup")
    try:
        run_dir, env = setup_board(work, programs)
        previous = b"; the operator's own configuration\r\nBBS_Type=RA2\r\nNumber_of_Days=7\r\n"
        backup = b"; an older backup\r\n"
        answers = dialogue_answers()
        complete = complete_dialogue(programs, run_dir, env, previous, answers)
        trials = 0
        # Killed after each number of answers, at once and after a pause; and mid-answer.
        for given in range(len(answers) + 1):
            for pause, partial in ((0.0, False), (0.05, False), (0.05, True)):
                harness.write(os.path.join(run_dir, "LOGTALY.CFG"), previous)
                harness.write(os.path.join(run_dir, "logtaly.z$5"), backup)
                process = subprocess.Popen([programs.logtset], cwd=run_dir, env=env, stdin=subprocess.PIPE,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                for answer in answers[:given]:
                    process.stdin.write(answer + b"\n")
                    process.stdin.flush()
                if partial and given < len(answers):
                    process.stdin.write(b"C:\\TX")
                    process.stdin.flush()
                time.sleep(pause)
                process.kill()
                process.wait()
                process.stdin.close()
                check_config_intact(run_dir, previous, backup, f"killed after {given} answers"
                                    + (" and part of one" if partial else "") + f", pause {pause}",
                                    complete if given == len(answers) else None)
                trials += 1

        # Ctrl-C in the middle of the dialogue, and input that ends early.
        for how in ("interrupt", "end of input"):
            harness.write(os.path.join(run_dir, "LOGTALY.CFG"), previous)
            harness.write(os.path.join(run_dir, "logtaly.z$5"), backup)
            process = subprocess.Popen([programs.logtset], cwd=run_dir, env=env, stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            for answer in answers[:4]:
                process.stdin.write(answer + b"\n")
            process.stdin.flush()
            if how == "interrupt":
                time.sleep(0.2)
                process.send_signal(signal.SIGINT)  # under Wine, Ctrl-C to the Windows program
                want = 130
            else:
                process.stdin.close()
                process.stdin = None
                want = 2
            try:
                out, err = process.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                raise AssertionError(f"{how}: logtset did not end")
            if process.returncode != want:
                raise AssertionError(f"{how}: exit status {process.returncode}, want {want}\n{err.decode()}")
            if how == "end of input" and b"Set-up ended: no more input." not in err:
                raise AssertionError(f"end of input: no 'Set-up ended' line on standard error: {err!r}")
            check_config_intact(run_dir, previous, backup, how)
            left = [name for name in os.listdir(run_dir) if name.upper().endswith(".NEW")]
            if left:
                raise AssertionError(f"{how}: temporaries left behind: {left}")
            trials += 1

        print(f"logtset: {trials} interrupted dialogues left LOGTALY.CFG intact")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    programs, rest = harness.parse_args(sys.argv)
    which = rest[0] if rest else "logtaly"
    if which == "logtaly":
        crash_logtaly(programs)
    elif which == "logtset":
        crash_logtset(programs)
    else:
        sys.exit(f"unknown program {which}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
