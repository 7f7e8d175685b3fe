#!/usr/bin/env python3
# The programs on hostile file systems, with real processes and files: FIFOs, devices and
# directories where files should be; a configuration too large to read; two runs that
# reach the same logs, and two boards' runs whose logs share a directory; two set-up
# dialogues at once; case variants of the configuration; host paths holding "\" and
# relative drive mappings; SIGINT, SIGTERM and SIGHUP; and a node appending to its log at
# the moment the trimmed copy replaces it. Every run must end within its time limit (a
# FIFO must never be waited on).
#
# usage: reliability_test.py --build DIR [--sanitized] [--wine WINE_RUN --tools DIR] GROUP
#   GROUP: special_files large_config shared_logs two_dialogues config_names host_paths
#          signals growth
#
# Under Wine (the Windows programs) what Windows lacks is left out, each part saying why:
# FIFOs, device nodes and links to devices (a directory stands in where a name must be
# no regular file), names holding "\", SIGTERM and SIGHUP (Wine turns SIGINT into
# Ctrl-C), and the preload shim that holds a rename.
import fcntl
import os
import shutil
import signal
import stat
import subprocess
import sys
import time

import harness

TIMEOUT = 30
NOT_REGULAR = b"not a regular file"
# A complete dialogue on a board whose CONFIG.RA has "*N": nine questions, the batch
# file and its confirmation, the Type 7 question.
DIALOGUE = [b"", b"", b"", b"", b"", b"", b"", b"", b"", b"C:\\RA\\BBS.BAT", b"y", b"n"]


class Board:
    """Logs in `logs`: the run directory with Last_Node, or c/RA found through CONFIG.RA
    (RA=C:\\RA, C: mapped to `root`/c). LOGTALY runs in `run`."""

    def __init__(self, programs, root, through_config=False, nodes=3, megabytes=0.3, overwrite="True"):
        self.programs = programs
        self.root = root
        self.ra = os.path.join(root, "c", "RA")
        self.run = os.path.join(root, "run")
        os.makedirs(self.ra)
        os.makedirs(self.run)
        self.logs = self.ra if through_config else self.run
        harness.make_board(programs, self.logs, nodes=nodes, megabytes=megabytes, seed=3)
        harness.write(os.path.join(self.ra, "CONFIG.RA"), harness.config_ra_bytes("C:\\RA\\RA*N.LOG"))
        harness.write(os.path.join(self.ra, "BBS.BAT"), b"IF ERRORLEVEL 34 GOTO LORD\r\n")
        harness.write_cfg(self.run, last_node=None if through_config else nodes, overwrite=overwrite)
        self.nodes = nodes

    def log(self, k):
        return os.path.join(self.logs, f"RA{k}.LOG")

    def env(self, extra=None):
        more = {"LOGTALY_DRIVE_C": os.path.join(self.root, "c")}
        more.update(extra or {})
        return harness.program_env(self.programs, extra=more)

    def logtaly(self, extra_env=None, cwd=None, timeout=TIMEOUT, stdin_bytes=None):
        return checked(harness.run([self.programs.logtaly], cwd or self.run, self.env(extra_env),
                                   timeout=timeout, stdin_bytes=stdin_bytes))

    def logtset(self, answers, extra_env=None, cwd=None):
        return checked(harness.run([self.programs.logtset], cwd or self.run, self.env(extra_env),
                                   timeout=TIMEOUT, stdin_bytes=b"".join(a + b"\n" for a in answers)))


def checked(result):
    problem = harness.crashed(result)
    if problem and not (result.returncode > 128):
        raise AssertionError(problem)
    return result


def expect(condition, what, result=None):
    if not condition:
        if result is not None:
            what += (f"\nexit {result.returncode}\nstdout: {result.stdout[-1500:]!r}"
                     f"\nstderr: {result.stderr[-1500:]!r}")
        raise AssertionError(what)


def expect_status(result, status, what):
    expect(result.returncode == status, f"{what}: exit {result.returncode}, want {status}", result)


def is_fifo(path):
    return stat.S_ISFIFO(os.lstat(path).st_mode)


# Set for the Windows programs under Wine.
WINE = False


def not_under_wine(what, reason):
    """True (with a note) when a part is left out under Wine."""
    if WINE:
        print(f"under Wine, not checked: {what} ({reason})")
    return WINE


def make_odd(path):
    """A name that is there but is no regular file: a FIFO, or under Wine (where no FIFO
    is seen as one) a directory."""
    if WINE:
        os.mkdir(path)
    else:
        os.mkfifo(path)


def is_odd(path):
    return os.path.isdir(path) if WINE else is_fifo(path)


def temporaries(directory):
    """Files of our temporary naming left anywhere under `directory`."""
    left = []
    for root, _, names in os.walk(directory):
        for name in names:
            upper = name.upper()
            if (upper.endswith(".NEW") or upper.endswith(".SPL")
                    or (upper.startswith("RA") and "-" in upper
                        and upper.endswith((".TMP", ".OLD", ".CRY")))):
                left.append(os.path.join(root, name))
    return left


def temporaries_after_exit(directory):
    """temporaries() once the run is over: under Wine a file the Ctrl-C handler deleted
    while the run still had it open goes only when Wine closes the run's handles, a moment
    after its exit status is seen."""
    deadline = time.monotonic() + (5 if WINE else 0)
    while True:
        left = temporaries(directory)
        if not left or time.monotonic() >= deadline:
            return left
        time.sleep(0.05)


def reference(programs, work, name, **board_options):
    """A board and, beside it, the same board after one complete run: (board, trimmed logs,
    the reference run's directory)."""
    board = Board(programs, os.path.join(work, name), **board_options)
    done = os.path.join(work, name + "-reference")
    shutil.copytree(board.root, done, symlinks=True)
    result = harness.run([programs.logtaly], os.path.join(done, "run"),
                         harness.program_env(programs, extra={"LOGTALY_DRIVE_C": os.path.join(done, "c")}),
                         timeout=TIMEOUT)
    expect_status(result, 0, f"{name}: reference run")
    logs = os.path.relpath(board.logs, board.root)
    trimmed = {k: harness.read(os.path.join(done, logs, f"RA{k}.LOG")) for k in range(1, board.nodes + 1)}
    return board, trimmed, done


# 1. Only regular files are read or written; nothing else is replaced.
def special_files(programs, work):
    # Node logs: a FIFO (counted through "*N", so node 3 is still found), a link to
    # /dev/zero and a link to /dev/null (a node switched off).
    board, trimmed, _ = reference(programs, work, "logs", through_config=True, nodes=4)
    os.remove(board.log(2))
    make_odd(board.log(2))
    linked = () if not_under_wine("logs linked to /dev/zero and /dev/null", "Wine shows no device") else (1, 3)
    if linked:
        os.remove(board.log(3))
        os.symlink("/dev/zero", board.log(3))
        os.remove(board.log(1))
        os.symlink("/dev/null", board.log(1))
    original_4 = harness.read(board.log(4))
    result = board.logtaly()
    expect_status(result, 2, "odd node logs")
    for k in (2,) + linked:
        expect(f"LOGTALY: can't read C:\\RA\\RA{k}.LOG: not a regular file".encode() in result.stderr,
               f"no warning for RA{k}.LOG", result)
    expect(is_odd(board.log(2)), "RA2.LOG is no longer what it was")
    if linked:
        expect(os.readlink(board.log(1)) == "/dev/null" and os.readlink(board.log(3)) == "/dev/zero",
               "a linked log is no longer its link")
    # Node 4 is read: trimmed, unless the style came out Expanded
    # from node 1's empty /dev/null, when its Compact log shows no date line of that style.
    if b"LOGTALY: C:\\RA\\RA4.LOG holds no Expanded date lines; left as it was" in result.stderr:
        expect(harness.read(board.log(4)) == original_4, "RA4.LOG, left as it was, changed", result)
    else:
        expect(harness.read(board.log(4)) != original_4, "RA4.LOG, after the FIFO, was not trimmed", result)
    expect(not os.path.exists("/dev/RA3.TMP"), "/dev/RA3.TMP was made")
    expect(not [n for n in os.listdir(board.ra) if n.upper().endswith(".TMP")], "a copy was left")
    if os.geteuid() == 0 and not not_under_wine("a device node as a log", "Wine shows no device"):
        # A device node named as a log is left a device.
        os.remove(board.log(4))
        os.mknod(board.log(4), 0o644 | stat.S_IFCHR, os.makedev(1, 3))
        result = board.logtaly()
        expect_status(result, 2, "a device as a log")
        expect(stat.S_ISCHR(os.lstat(board.log(4)).st_mode), "the device RA4.LOG was replaced")

    # The configuration: checked first; LOGTSET is not started and nothing is written.
    board = Board(programs, os.path.join(work, "cfg"))
    os.remove(os.path.join(board.run, "logtaly.cfg"))
    make_odd(os.path.join(board.run, "logtaly.cfg"))
    before = sorted(os.listdir(board.run))
    result = board.logtaly(stdin_bytes=b"\n" * 20)
    expect_status(result, 1, "a FIFO as logtaly.cfg")
    expect(b"LOGTALY: can't read logtaly.cfg: not a regular file" in result.stderr, "no warning", result)
    expect(b"LOGTSET" not in result.stdout, "LOGTSET was started", result)
    expect(sorted(os.listdir(board.run)) == before, "files were written beside a FIFO logtaly.cfg")

    # CONFIG.RA: LOGTALY can't run; LOGTSET reads it as missing (the node count is asked).
    board = Board(programs, os.path.join(work, "config-ra"), through_config=True)
    os.remove(os.path.join(board.ra, "CONFIG.RA"))
    make_odd(os.path.join(board.ra, "CONFIG.RA"))
    result = board.logtaly()
    expect_status(result, 1, "a FIFO as CONFIG.RA")
    expect(b"Can't run!  Can't read the log file path from C:\\RA\\CONFIG.RA." in result.stdout,
           "no Can't run! line", result)
    os.remove(os.path.join(board.run, "logtaly.cfg"))
    result = board.logtset([b"2"] + DIALOGUE)
    expect_status(result, 0, "LOGTSET with a FIFO as CONFIG.RA")
    expect(b"How many nodes" in result.stdout, "the node count was not asked", result)

    # Files written in place: not opened, one warning each, the run goes on. (A directory
    # there fails to open, with its own reason, on either system.)
    if not not_under_wine("FIFOs as files written in place", "Wine shows no FIFO"):
        board = Board(programs, os.path.join(work, "in-place"))
        for name in ("logtaly.log", "chatrqst.rpt", "cdchk.zzz"):
            os.mkfifo(os.path.join(board.run, name))
        result = board.logtaly()
        expect_status(result, 2, "FIFOs as logtaly.log, chatrqst.rpt and cdchk.zzz")
        for name in ("logtaly.log", "chatrqst.rpt", "cdchk.zzz"):
            expect(f"LOGTALY: can't write {name}: not a regular file".encode() in result.stderr,
                   f"no warning for {name}", result)
            expect(is_fifo(os.path.join(board.run, name)), f"{name} is no longer a FIFO")
        expect(os.path.isfile(os.path.join(board.run, "LOGTALY.ANS")), "the reports were not written", result)

    # Files that are replaced: left exactly as they are.
    board = Board(programs, os.path.join(work, "replaced"), overwrite="False")
    make_odd(os.path.join(board.run, "LOGTALY.ANS"))
    os.mkdir(os.path.join(board.run, "BBSGRAPH.ASC"))
    make_odd(os.path.join(board.run, "RA1.TMP"))
    result = board.logtaly()
    expect_status(result, 2, "a FIFO and a directory as reports, a FIFO as RA1.TMP")
    for name in ("LOGTALY.ANS", "BBSGRAPH.ASC", "RA1.TMP"):
        expect(f"LOGTALY: can't write {name}: not a regular file".encode() in result.stderr,
               f"no warning for {name}", result)
    expect(is_odd(os.path.join(board.run, "LOGTALY.ANS")) and is_odd(os.path.join(board.run, "RA1.TMP"))
           and os.path.isdir(os.path.join(board.run, "BBSGRAPH.ASC")), "a name was replaced")
    expect(os.path.isfile(os.path.join(board.run, "RA2.TMP")), "RA2.TMP was not written", result)
    expect(not temporaries(board.root), f"temporaries left: {temporaries(board.root)}")

    # LOGTSET: LOGTALY.CFG itself ends it; the backup, the listings and the batch file
    # are warned of and the dialogue goes on.
    board = Board(programs, os.path.join(work, "setup"), through_config=True)
    os.remove(os.path.join(board.run, "logtaly.cfg"))
    make_odd(os.path.join(board.run, "LOGTALY.CFG"))
    result = board.logtset(DIALOGUE)
    expect_status(result, 1, "LOGTSET with a FIFO as LOGTALY.CFG")
    expect(b"Can't write LOGTALY.CFG: not a regular file" in result.stderr, "no message", result)
    expect(is_odd(os.path.join(board.run, "LOGTALY.CFG")), "the odd LOGTALY.CFG was replaced")
    (os.rmdir if WINE else os.remove)(os.path.join(board.run, "LOGTALY.CFG"))
    harness.write(os.path.join(board.run, "LOGTALY.CFG"), b"; the old one\r\n")
    # The listings and the batch file are opened, not looked at first: a directory there
    # fails with its own reason, which is not warned of.
    fifos = not not_under_wine("FIFOs as the listings and the batch file", "Wine shows no FIFO")
    odd_names = ("logtaly.z$5", "menunams.tmp", "type7.mns") if fifos else ("logtaly.z$5",)
    for name in odd_names:
        make_odd(os.path.join(board.run, name))
    os.remove(os.path.join(board.ra, "BBS.BAT"))
    if fifos:
        os.mkfifo(os.path.join(board.ra, "BBS.BAT"))
    # The batch file reads as missing, twice: each time a key is waited for.
    result = board.logtset(DIALOGUE[:10] + [b"", b"y", b"", b"y"])
    expect_status(result, 0, "LOGTSET with FIFOs beside it")
    for name in odd_names:
        text = f"LOGTSET: can't write {name}: not a regular file".encode()
        expect(text in result.stderr, f"no warning {text!r}", result)
    if fifos:
        text = b"LOGTSET: can't read C:\\RA\\BBS.BAT: not a regular file"
        expect(text in result.stderr, f"no warning {text!r}", result)
    expect(b"Could not find specified file." in result.stdout, "the batch file did not read as missing", result)
    for name in odd_names:
        expect(is_odd(os.path.join(board.run, name)), f"{name} is no longer what it was")
    expect(b"[Type_15_Games]\r\n" in harness.read(os.path.join(board.run, "LOGTALY.CFG")),
           "LOGTALY.CFG was not written")


# 2. The configuration is read whole, up to 1 MiB.
def large_config(programs, work):
    board = Board(programs, os.path.join(work, "large"))
    cfg = os.path.join(board.run, "logtaly.cfg")
    big = b"; padding\r\n" * ((1 << 20) // 11 + 1)
    harness.write(cfg, big)
    result = board.logtaly(stdin_bytes=b"\n" * 20)
    expect_status(result, 1, "a 1 MiB logtaly.cfg")
    expect(b"LOGTALY: can't read logtaly.cfg: too large (more than 1 MiB)" in result.stderr, "no message", result)
    expect(b"LOGTSET" not in result.stdout, "LOGTSET was started", result)
    expect(not os.path.exists(os.path.join(board.run, "logtaly.log")), "the run log was written")
    harness.write(os.path.join(board.run, "logtaly.z$5"), b"; an earlier backup\r\n")
    result = board.logtset(DIALOGUE)
    expect_status(result, 0, "LOGTSET over a 1 MiB logtaly.cfg")
    expect(b"LOGTSET: logtaly.cfg is too large to back up (more than 1 MiB); no backup made" in result.stderr,
           "LOGTSET did not say it made no backup", result)
    expect(harness.read(os.path.join(board.run, "logtaly.z$5")) == b"; an earlier backup\r\n",
           "the earlier backup changed")
    expect(b"Number_of_Days=30\r\n" in harness.read(cfg), "the new configuration was not written")


# 3. Runs that share logs never splice them, nor take each other's copies.
def shared_logs(programs, work):
    board, trimmed, done = reference(programs, work, "shared", through_config=True, nodes=3, megabytes=3)
    pristine = os.path.join(work, "shared-pristine")
    shutil.copytree(board.root, pristine, symlinks=True)
    originals = {k: harness.read(board.log(k)) for k in range(1, 4)}
    # A weekly report-only run in a directory of its own reaches the same logs.
    weekly = os.path.join(board.root, "weekly")
    for trial in range(8):
        shutil.rmtree(board.root)
        shutil.copytree(pristine, board.root, symlinks=True)
        os.mkdir(weekly)
        harness.write_cfg(weekly, overwrite="False", output="WEEKLY")
        runs = [subprocess.Popen([programs.logtaly], cwd=cwd, env=board.env(), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
                for cwd in ((board.run, weekly) if trial % 2 else (weekly, board.run))]
        errors = [r.communicate(timeout=TIMEOUT)[1] for r in runs]
        for r, err in zip(runs, errors):
            expect(r.returncode == 0, f"trial {trial}: a run ended with {r.returncode}: {err!r}")
        for k in range(1, 4):
            log = harness.read(board.log(k))
            expect(log == trimmed[k], f"trial {trial}: RA{k}.LOG is not the trimmed log "
                   f"({'the original' if log == originals[k] else 'a mixture'})")
            # The weekly run's copy goes when the trimming run replaces the log after it.
            copy_path = os.path.join(board.ra, f"RA{k}.TMP")
            expect(not os.path.exists(copy_path) or harness.read(copy_path) == trimmed[k],
                   f"trial {trial}: RA{k}.TMP is not the trimmed log")
        expect(not temporaries(board.root), f"trial {trial}: temporaries left: {temporaries(board.root)}")

    # A log held by another run past the wait: left as it was, still tallied.
    shutil.rmtree(board.root)
    shutil.copytree(pristine, board.root, symlinks=True)
    # Copies of our naming that a killed run left: removed under the lock; others stay.
    left = os.path.join(board.ra, "RA2-4242-abcdef.TMP")
    harness.write(left, b"half a copy")
    harness.write(os.path.join(board.ra, "RA2-notours.TMP"), b"the sysop's")
    # One of our naming that a live process holds, as a run of another board would.
    live = os.path.join(board.ra, "RA2-4343-abcdef.TMP")
    harness.write(live, b"a copy being written")
    # The same for the reports' temporaries.
    left_report = os.path.join(board.run, "LOGTALY.ANS.4242-abcdef.new")
    harness.write(left_report, b"half a report")
    live_report = os.path.join(board.run, "LOGTALY.ASC.4343-abcdef.new")
    harness.write(live_report, b"a report being written")
    holders = [hold_log_lock(programs, path) for path in (board.log(1), live, live_report)]
    try:
        started = time.monotonic()
        result = board.logtaly({"LOGTALY_LOCK_WAIT": "1"})
        waited = time.monotonic() - started
    finally:
        for held in holders:
            release_log_lock(held)
    expect_status(result, 2, "a locked log")
    expect(b"LOGTALY: C:\\RA\\RA1.LOG is in use by another run; left as it was" in result.stderr,
           "no warning for the locked log", result)
    expect(waited >= 1, f"the run waited only {waited:.2f} s for the lock")
    expect(harness.read(board.log(1)) == originals[1], "the locked log changed")
    expect(harness.read(board.log(2)) == trimmed[2], "RA2.LOG was not trimmed")
    expect(harness.read(os.path.join(board.run, "LOGTALY.ASC")) ==
           harness.read(os.path.join(done, "run", "LOGTALY.ASC")), "the locked log was not tallied")
    expect(not os.path.exists(left), "a copy left by a killed run is still there")
    expect(os.path.exists(os.path.join(board.ra, "RA2-notours.TMP")), "a file not of our naming was removed")
    expect(os.path.exists(live) and harness.read(live) == b"a copy being written",
           "a copy a live process holds was removed")
    expect(not os.path.exists(left_report), "a report temporary left by a killed run is still there")
    expect(os.path.exists(live_report) and harness.read(live_report) == b"a report being written",
           "a report temporary a live process holds was removed")
    if not not_under_wine("two boards' runs at once", "the preload shim holds rename(2) of Linux programs"):
        two_boards(programs, work)


def hold_log_lock(programs, path):
    """Another process holds the lock of `path` as a running LOGTALY does (a lock of
    our own under Linux, whose locks are the open file's; hold_file under Wine)."""
    if WINE:
        return harness.hold(programs, "log", path)
    held = os.open(path, os.O_RDONLY)
    fcntl.flock(held, fcntl.LOCK_EX)
    return held


def release_log_lock(held):
    if WINE:
        harness.release(held)
    else:
        os.close(held)


def two_boards(programs, work):
    # Two boards whose logs share C:\RA (RA*N.LOG and NODE*N.LOG): their copies'
    # temporaries have the same names but for the run's tag. The second board's run,
    # whole while the first is held at the rename of RA1.LOG's copy, leaves that copy be.
    board = Board(programs, os.path.join(work, "two-boards"), through_config=True, nodes=2)
    harness.make_board(programs, board.ra, nodes=2, megabytes=0.3, seed=4, extra=["--log-name", "NODE*N.LOG"])
    second_ra = os.path.join(board.root, "c", "RB")
    second_run = os.path.join(board.root, "second")
    for directory in (second_ra, second_run):
        os.mkdir(directory)
    harness.write(os.path.join(second_ra, "CONFIG.RA"), harness.config_ra_bytes("C:\\RA\\NODE*N.LOG"))
    harness.write_cfg(second_run)
    second_env = {"RA": "C:\\RB"}
    done = os.path.join(work, "two-boards-reference")
    shutil.copytree(board.root, done, symlinks=True)
    reference_env = {"LOGTALY_DRIVE_C": os.path.join(done, "c")}
    for cwd, extra in (("run", {}), ("second", second_env)):
        result = harness.run([programs.logtaly], os.path.join(done, cwd),
                             harness.program_env(programs, extra={**reference_env, **extra}), timeout=TIMEOUT)
        expect_status(result, 0, f"two boards: the reference run in {cwd}")
    logs = [f"{name}{k}.LOG" for name in ("RA", "NODE") for k in (1, 2)]
    trimmed = {name: harness.read(os.path.join(done, "c", "RA", name)) for name in logs}

    first, mark = held_run(board, "RA1.LOG")
    expect(any(n.upper().startswith("RA1-") for n in os.listdir(board.ra)), "no temporary of RA1.LOG's copy")
    second = board.logtaly(second_env, cwd=second_run)
    os.remove(mark)
    _, err = first.communicate(timeout=TIMEOUT)
    expect_status(second, 0, "two boards: the second board's run")
    expect(first.returncode == 0, f"two boards: the first board's run ended with {first.returncode}: {err!r}")
    for name in logs:
        expect(harness.read(os.path.join(board.ra, name)) == trimmed[name], f"two boards: {name} is not trimmed")
    expect(not temporaries(board.root), f"two boards: temporaries left: {temporaries(board.root)}")


# 4. Two set-up dialogues never splice LOGTALY.CFG.
def two_dialogues(programs, work):
    board = Board(programs, os.path.join(work, "dialogues"), through_config=True)
    answers = [[b"14"] + DIALOGUE[1:], [b"21"] + DIALOGUE[1:]]
    complete = []
    os.remove(os.path.join(board.run, "logtaly.cfg"))
    for a in answers:
        result = board.logtset(a)
        expect_status(result, 0, "a dialogue alone")
        complete.append(harness.read(os.path.join(board.run, "LOGTALY.CFG")))
        os.remove(os.path.join(board.run, "LOGTALY.CFG"))
    for trial in range(8):
        dialogues = [subprocess.Popen([programs.logtset], cwd=board.run, env=board.env(), stdin=subprocess.PIPE,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for _ in answers]
        for d, a in zip(dialogues, answers):
            d.stdin.write(b"".join(x + b"\n" for x in a[:-1]))
            d.stdin.flush()
        time.sleep(0.05 * (trial % 4))
        for d, a in zip(dialogues, answers):
            d.stdin.write(a[-1] + b"\n")
            d.stdin.flush()
        for d in dialogues:
            _, err = d.communicate(timeout=TIMEOUT)
            expect(d.returncode == 0, f"trial {trial}: a dialogue ended with {d.returncode}: {err!r}")
        cfg = harness.read(os.path.join(board.run, "LOGTALY.CFG"))
        expect(cfg in complete, f"trial {trial}: LOGTALY.CFG is neither dialogue's file ({len(cfg)} bytes)")
        expect(not temporaries(board.run), f"trial {trial}: temporaries left: {temporaries(board.run)}")


# 5. Both programs name the same configuration file.
def config_names(programs, work):
    board = Board(programs, os.path.join(work, "names"), through_config=True)
    edited = harness.read(os.path.join(board.run, "logtaly.cfg"))
    os.remove(os.path.join(board.run, "logtaly.cfg"))
    harness.write(os.path.join(board.run, "LOGTALY.CFG"), edited)
    harness.write(os.path.join(board.run, "logtaly.cfg"), b"")
    # LOGTALY finds logtaly.cfg empty and starts LOGTSET, which must write that file too.
    result = board.logtaly(stdin_bytes=b"".join(a + b"\n" for a in DIALOGUE))
    expect_status(result, 2, "logtaly.cfg empty beside LOGTALY.CFG")
    for program in (b"LOGTALY", b"LOGTSET"):
        expect(program + b": several configuration files differ only in case (LOGTALY.CFG, logtaly.cfg); "
               b"using logtaly.cfg" in result.stderr, f"{program.decode()} did not name the file it used", result)
    expect(b"Can't run!" not in result.stdout, "the run stopped on its configuration", result)
    expect(harness.read(os.path.join(board.run, "LOGTALY.CFG")) == edited, "LOGTALY.CFG was overwritten")
    expect(b"Number_of_Days=30\r\n" in harness.read(os.path.join(board.run, "logtaly.cfg")),
           "LOGTSET did not write logtaly.cfg")
    # A single variant of another case is simply the configuration.
    for name in ("logtaly.cfg", "LOGTALY.CFG", "logtaly.z$5"):
        path = os.path.join(board.run, name)
        if os.path.exists(path):
            os.remove(path)
    harness.write(os.path.join(board.run, "LogTaly.Cfg"), edited)
    result = board.logtaly()
    expect_status(result, 0, "only LogTaly.Cfg")
    expect(result.stderr == b"", "a warning for a single variant", result)


# 6. Host paths are never parsed as DOS paths.
def host_paths(programs, work):
    if not not_under_wine("a start directory named bbs\\node", "\\ is a separator to every Windows program"):
        backslash_directory(programs, work)
    relative_mapping(programs, work)


def backslash_directory(programs, work):
    root = os.path.join(work, "paths")
    odd = os.path.join(root, "bbs\\node")
    other = os.path.join(root, "bbs", "node")
    os.makedirs(odd)
    os.makedirs(other)
    for directory in (odd, other):
        harness.make_board(programs, directory, nodes=2, megabytes=0.2, seed=4)
        harness.write_cfg(directory, last_node=2)
    before = {k: harness.read(os.path.join(other, f"RA{k}.LOG")) for k in (1, 2)}
    result = checked(harness.run([programs.logtaly], odd, harness.program_env(programs), timeout=TIMEOUT))
    expect_status(result, 0, "a run in bbs\\node")
    for k in (1, 2):
        expect(harness.read(os.path.join(other, f"RA{k}.LOG")) == before[k], f"bbs/node/RA{k}.LOG changed")
        expect(harness.read(os.path.join(odd, f"RA{k}.LOG")) != before[k], f"bbs\\node/RA{k}.LOG was not trimmed")
    expect(os.path.isfile(os.path.join(odd, "LOGTALY.ANS")), "no report in bbs\\node")


def relative_mapping(programs, work):
    # A relative drive mapping: C: is the start directory, whatever the run changes.
    board = Board(programs, os.path.join(work, "relative"), through_config=True)
    os.rename(board.ra, os.path.join(board.run, "RA"))
    logs = os.path.join(board.run, "RA")
    before = {k: harness.read(os.path.join(logs, f"RA{k}.LOG")) for k in (1, 2, 3)}
    result = board.logtaly({"LOGTALY_DRIVE_C": "."})
    expect_status(result, 0, "LOGTALY_DRIVE_C=.")
    for k in (1, 2, 3):
        expect(harness.read(os.path.join(logs, f"RA{k}.LOG")) != before[k], f"RA{k}.LOG was not trimmed", result)


def shim_env(programs, target, mark):
    shim = os.path.join(programs.build_dir, "tests", "pause_shim.so")
    preload = harness.program_env(programs).get("LD_PRELOAD", "")
    return {"LD_PRELOAD": (preload + ":" if preload else "") + shim, "PAUSE_RENAME_TO": target,
            "PAUSE_FILE": mark}


def wait_for(path, process, what):
    deadline = time.monotonic() + TIMEOUT
    while not os.path.exists(path):
        if process.poll() is not None or time.monotonic() > deadline:
            raise AssertionError(f"{what}: the run never reached the held rename")
        time.sleep(0.005)


def held_run(board, target, extra=None):
    mark = os.path.join(board.root, "held")
    env = board.env(shim_env(board.programs, target, mark))
    env.update(extra or {})
    process = subprocess.Popen([board.programs.logtaly], cwd=board.run, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    wait_for(mark, process, target)
    return process, mark


# 7. SIGINT, SIGTERM and SIGHUP in both programs.
def signals(programs, work):
    if not not_under_wine("signals inside a held rename", "the preload shim holds rename(2) of Linux programs"):
        held_signals(programs, work)
    spread_signals(programs, work)


def held_signals(programs, work):
    # Held inside the replace of RA1.LOG: the signal waits until the log is whole. The
    # other nodes' workers may have put their logs in place meanwhile, whole.
    board, trimmed, _ = reference(programs, work, "held", nodes=3)
    originals = {k: harness.read(board.log(k)) for k in range(1, 4)}
    process, mark = held_run(board, "RA1.LOG")
    process.send_signal(signal.SIGTERM)
    time.sleep(0.1)
    os.remove(mark)
    _, err = process.communicate(timeout=TIMEOUT)
    expect(process.returncode == 128 + signal.SIGTERM, f"SIGTERM in the replace: exit {process.returncode}: {err!r}")
    expect(harness.read(board.log(1)) == trimmed[1], "RA1.LOG is not the trimmed log after SIGTERM")
    for k in (2, 3):
        expect(harness.read(board.log(k)) in (originals[k], trimmed[k]), f"RA{k}.LOG is neither itself nor trimmed")
    expect(not temporaries(board.root), f"temporaries left: {temporaries(board.root)}")

    # Held just before a report replaces its file: the report's temporary goes.
    board = Board(programs, os.path.join(work, "report"))
    process, mark = held_run(board, "LOGTALY.ANS")
    expect(any(n.startswith("LOGTALY.ANS.") for n in os.listdir(board.run)), "no report temporary")
    process.send_signal(signal.SIGINT)
    _, err = process.communicate(timeout=TIMEOUT)
    expect(process.returncode == 130, f"SIGINT before a report's rename: exit {process.returncode}: {err!r}")
    expect(not temporaries(board.root), f"temporaries left: {temporaries(board.root)}")
    expect(not os.path.exists(os.path.join(board.run, "LOGTALY.ANS")), "the report was put in place")


def spread_signals(programs, work):
    # Under Wine, SIGINT reaches the Windows program as Ctrl-C; SIGTERM and SIGHUP would
    # end Wine itself.
    if not_under_wine("SIGTERM and SIGHUP", "Wine ends the process at once; Ctrl-C stands in for them"):
        numbers = [signal.SIGINT]
    else:
        numbers = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
    # At moments spread over whole runs, trimming and not: every log is itself or trimmed,
    # no temporary is left, a trimmed copy is whole.
    for overwrite in ("True", "False"):
        board, trimmed, done = reference(programs, work, f"spread-{overwrite}", nodes=4, megabytes=24,
                                         overwrite=overwrite)
        pristine = board.root + "-pristine"
        shutil.copytree(board.root, pristine, symlinks=True)
        originals = {k: harness.read(board.log(k)) for k in range(1, 5)}
        started = time.monotonic()
        board.logtaly()
        duration = time.monotonic() - started
        for trial, number in enumerate((numbers * 9)[:9]):
            shutil.rmtree(board.root)
            shutil.copytree(pristine, board.root, symlinks=True)
            process = subprocess.Popen([programs.logtaly], cwd=board.run, env=board.env(),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            # The run log is made once the handler is in place; a signal before that ends
            # the process as any program's would.
            while not os.path.exists(os.path.join(board.run, "logtaly.log")) and process.poll() is None:
                time.sleep(0.001)
            time.sleep(duration * (trial + 0.5) / 9)
            process.send_signal(number)
            _, err = process.communicate(timeout=TIMEOUT)
            what = f"Overwrite={overwrite}, signal {number} after {duration * (trial + 0.5) / 9:.3f} s"
            expect(process.returncode in (0, 128 + number), f"{what}: exit {process.returncode}: {err!r}")
            for k in range(1, 5):
                log = harness.read(board.log(k))
                expect(log in (originals[k], trimmed[k]), f"{what}: RA{k}.LOG is neither itself nor trimmed")
                copy = os.path.join(board.run, f"RA{k}.TMP")
                if overwrite == "False" and os.path.exists(copy):
                    expect(harness.read(copy) == harness.read(os.path.join(done, "run", f"RA{k}.TMP")),
                           f"{what}: RA{k}.TMP is not a whole copy")
            left = temporaries_after_exit(board.root)
            expect(not left, f"{what}: temporaries left: {left}")

    # LOGTSET: SIGTERM and SIGHUP mid-dialogue leave the configuration as it was.
    board = Board(programs, os.path.join(work, "setup"), through_config=True)
    previous = harness.read(os.path.join(board.run, "logtaly.cfg"))
    for number in ([signal.SIGINT] if WINE else [signal.SIGTERM, signal.SIGHUP]):
        process = subprocess.Popen([programs.logtset], cwd=board.run, env=board.env(), stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        process.stdin.write(b"".join(a + b"\n" for a in DIALOGUE[:4]))
        process.stdin.flush()
        deadline = time.monotonic() + TIMEOUT
        while not temporaries(board.run) and time.monotonic() < deadline:
            time.sleep(0.01)
        process.send_signal(number)
        _, err = process.communicate(timeout=TIMEOUT)
        expect(process.returncode == 128 + number, f"LOGTSET, signal {number}: exit {process.returncode}: {err!r}")
        expect(harness.read(os.path.join(board.run, "logtaly.cfg")) == previous, "logtaly.cfg changed")
        left = temporaries_after_exit(board.run)
        expect(not left, f"LOGTSET left {left}")


# 8. Lines a node appends while the log is replaced are kept, and so is a line it was
# still writing when the log was read: the trimmed log leaves it unended, so the rest
# that the node writes during the replace completes it.
def growth(programs, work):
    grown_in_replace(programs, work, "growth", b"", b"+ 23:59:00  Late Caller on-line at 2400 bps\r\n")
    grown_in_replace(programs, work, "continued", b"+ 23:59:00  Late Caller on-line at 24", b"00 bps\r\n")
    killed_after_replace(programs, work)


def grown_in_replace(programs, work, name, begun, rest):
    """RA1.LOG ends in `begun` when the run reads it, and `rest` is appended while the run
    is held inside its replace: the new log is the trimmed one, `begun` and `rest`."""
    board, trimmed, _ = reference(programs, work, name, nodes=2)
    with open(board.log(1), "ab") as f:
        f.write(begun)
    process, mark = held_run(board, "RA1.LOG")
    with open(board.log(1), "ab") as f:
        f.write(rest)
    os.remove(mark)
    _, err = process.communicate(timeout=TIMEOUT)
    expect(process.returncode == 2, f"{name}: exit {process.returncode}: {err!r}")
    expect(f"LOGTALY: RA1.LOG grew while it was replaced; {len(rest)} bytes kept at its end".encode() in err,
           f"{name}: no warning: {err!r}")
    final = harness.read(board.log(1))
    expect(final == trimmed[1] + begun + rest,
           f"{name}: RA1.LOG is not the trimmed log and the late line whole; it ends {final[-60:]!r}")
    expect(harness.read(board.log(2)) == trimmed[2], f"{name}: RA2.LOG is not the trimmed log")


def killed_after_replace(programs, work):
    """A node that opened RA1.LOG before the rename writes a line to the old log once the
    trimmed one is in place, and the run is killed before it carries the line over: the
    next run carries it over, once."""
    board, trimmed, _ = reference(programs, work, "killed", nodes=2)
    late = b"+ 23:59:00  Late Caller on-line at 2400 bps\r\n"
    with open(board.log(1), "ab") as node:
        process, mark = held_run(board, "RA1.LOG", {"PAUSE_AFTER": "1"})
        node.write(late)
    process.kill()
    process.communicate(timeout=TIMEOUT)
    expect(process.returncode == -signal.SIGKILL, f"killed: exit {process.returncode}")
    expect(harness.read(board.log(1)) == trimmed[1], "killed: RA1.LOG is not the trimmed log at the kill")
    result = board.logtaly()
    expect_status(result, 2, "killed: the next run")
    expect(f"LOGTALY: RA1.LOG grew while a killed run replaced it; {len(late)} bytes kept at its end".encode()
           in result.stderr, f"killed: no warning: {result.stderr!r}")
    final = harness.read(board.log(1))
    expect(final == trimmed[1] + late, f"killed: RA1.LOG is not the trimmed log and the late line once; "
           f"it ends {final[-60:]!r}")
    expect(harness.read(board.log(2)) == trimmed[2], "killed: RA2.LOG is not the trimmed log")
    expect(not temporaries(board.root), f"killed: left {temporaries(board.root)}")


GROUPS = {f.__name__: f for f in (special_files, large_config, shared_logs, two_dialogues, config_names,
                                  host_paths, signals, growth)}


def main():
    global WINE
    programs, rest = harness.parse_args(sys.argv)
    programs.require(programs.logtaly, programs.logtset, programs.make_board)
    if not rest or rest[0] not in GROUPS:
        sys.exit(f"usage: reliability_test.py --build DIR [--sanitized] {'|'.join(GROUPS)}")
    WINE = programs.wine is not None
    if WINE and rest[0] == "growth":
        # The Windows file system's unit tests append to a log between its read and its
        # replace instead.
        print("skipped: the preload shim that holds the rename works on Linux programs only")
        return harness.SKIP
    work = harness.new_work_dir(f"reliability-{rest[0]}")
    try:
        GROUPS[rest[0]](programs, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"ok    {rest[0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
