#!/usr/bin/env python3
# Every failing file system call of whole runs on the real file system. A preload library
# of ours (libfault_preload.so) counts the calls a clean run makes on the board's files,
# then each run fails one of them (once; and, for a sample, from then on). After each run:
# every node log is its old or its clean run's trimmed bytes, LOGTALY.CFG and its backup
# are each their old or new text, a report is its old or its new file, nothing of ours is
# left (or, when a failed removal left it, the run says so and the next run cleans up),
# status 0 only when every file is what the clean run wrote, and otherwise status 1 or 2
# and a line naming the file and the reason.
#
#   logtaly: a small two-node board with trimming on
#   logtset: a dialogue that imports a batch file and a menu and replaces logtaly.cfg
#
# usage: fault_sweep_test.py --build DIR [--sanitized] logtaly|logtset
import concurrent.futures
import errno
import glob
import os
import re
import shutil
import sys

import harness

OLD_REPORT = b"an earlier report\r\n"
REPORTS = ["LOGTALY.ANS", "LOGTALY.ASC", "BBSGRAPH.ANS", "BBSGRAPH.ASC"]
# Files every run rewrites as it goes: a failed run's are its own, not the clean run's.
RUN_NOTES = {"logtaly.log", "chatrqst.rpt", "cdchk.zzz"}
# Kinds whose failure is the disk's being full, in the runs that fail from then on.
FULL_DISK_KINDS = {"write", "fsync", "fallocate", "ftruncate", "close", "copy_file_range"}


class Sweep:
    def __init__(self, programs, work, program, make):
        self.programs = programs
        self.work = work
        self.program = program
        self.make = make  # make(root): lays out a fresh board; returns the run directory
        self.library = os.path.join(programs.build_dir, "tests", "libfault_preload.so")
        self.env = harness.program_env(programs)  # once: its clock holder is shared

    def board(self, name):
        root = os.path.join(self.work, name)
        os.makedirs(root)
        return root, self.make(root)

    def run(self, name, fault=None, answers=b"", root=None):
        """One run on a fresh board (or on `root` as it is): (result, counts, failures,
        files, processes that wrote counts)."""
        if root is None:
            root, run_dir = self.board(name)
        else:
            run_dir = os.path.join(root, "run")
        counts_name = os.path.join(self.work, name + ".counts")
        env = dict(self.env)
        env.update({"FAULT_ROOT": root, "FAULT_COUNTS": counts_name, "LOGTALY_DRIVE_C": os.path.join(root, "c")})
        env["LD_PRELOAD"] = self.library + (":" + env["LD_PRELOAD"] if "LD_PRELOAD" in env else "")
        if fault:
            kind, nth, on, error = fault
            env.update({"FAULT_KIND": kind, "FAULT_NTH": str(nth), "FAULT_ON": "1" if on else "0",
                        "FAULT_ERRNO": str(error)})
        result = harness.run([self.program], run_dir, env, timeout=30, stdin_bytes=answers)
        counts, failures, processes = {}, [], 0
        for written in glob.glob(counts_name + ".*"):
            processes += 1
            for line in harness.read(written).decode().splitlines():
                words = line.split(" ", 2)
                if words[0] == "failed":
                    failures.append(words[2])
                else:
                    counts[words[0]] = int(words[1])
            os.remove(written)
        return result, counts, failures, files_under(root), processes, root


def files_under(root):
    """Every file under `root` with its bytes, the board's own path and the library's
    settings (which logtaly.log lists among the environment) taken out: each run has
    its own board."""
    files = {}
    for top, _, names in os.walk(root):
        for name in names:
            path = os.path.join(top, name)
            data = harness.read(path).replace(root.encode(), b"<board>")
            files[os.path.relpath(path, root)] = re.sub(rb"FAULT_[A-Z]+=[^\r\n]*\r\n", b"", data)
    return files


def faults(counts):
    """Each call of each kind failing once (EIO), and a sample failing from then on: the
    first, the middle and the last call (ENOSPC where that is a full disk)."""
    every = []
    for kind, count in sorted(counts.items()):
        for nth in range(count):
            every.append((kind, nth, False, errno.EIO))
        for nth in sorted({0, count // 2, count - 1}) if count else ():
            every.append((kind, nth, True, errno.ENOSPC if kind in FULL_DISK_KINDS else errno.EIO))
    return every


def describe(fault):
    kind, nth, on, error = fault
    return f"{kind} {nth} {'on' if on else 'once'} ({errno.errorcode[error]})"


def said(result):
    return (result.stdout + b"\n" + result.stderr).decode("latin-1").upper()


def names_a_failed_file(text, failures):
    """Whether what the run said names a file a failed call was about: its last name, or
    for a temporary (RA1-<tag>.TMP, LOGTALY.CFG.<tag>.new) the file it stands for, whose
    name begins as the temporary's does."""
    for path in failures:
        name = os.path.basename(path.rstrip("/")).upper()
        if name and name in text:
            return True
        stem = name.split("-")[0].split(".")[0]
        if stem and stem + "." in text:
            return True
    return False


def common_checks(result, failures, files, clean, allowed, processes):
    wrong = []
    problem = harness.crashed(result)
    if problem:
        wrong.append(problem)
    status = result.returncode
    if processes != 1:
        wrong.append(f"{processes} processes wrote counts (another program was started)")
    left = sorted(path for path in files if path not in allowed)
    if status == 0 and left:
        wrong.append(f"status 0, but {left} left")
    if status == 0 and not left and files != clean:
        changed = sorted(p for p in set(files) | set(clean) if files.get(p) != clean.get(p))
        wrong.append(f"status 0, but {changed} are not the clean run's")
    if status != 0:
        text = said(result)
        if not names_a_failed_file(text, failures):
            wrong.append(f"status {status}, but no line names {failures[:1]}")
        reasons = {os.strerror(errno.EIO).upper(), os.strerror(errno.ENOSPC).upper()}
        if not any(reason in text for reason in reasons):
            wrong.append("the reason is not given")
    return wrong, left


def sweep(s, answers, check):
    clean_result, counts, _, clean, processes, _ = s.run("clean", answers=answers)
    if clean_result.returncode != 0 or processes != 1:
        raise AssertionError(f"clean run: status {clean_result.returncode}, {processes} processes\n"
                             + clean_result.stderr.decode("latin-1"))
    original = files_under(s.board("original")[0])
    allowed = set(original) | set(clean)
    every = faults(counts)

    def one(index_fault):
        index, fault = index_fault
        result, _, failures, files, processes, root = s.run(f"f{index}", fault, answers)
        wrong, left = common_checks(result, failures, files, clean, allowed, processes)
        wrong += check(result, failures, files, original, clean)
        if left and result.returncode != 0 and s.program == s.programs.logtaly:
            # What a failed removal left could not be removed: the next run cleans up.
            again, _, _, after, _, _ = s.run(f"f{index}.next", root=root)
            if again.returncode != 0 or after != clean:
                wrong.append(f"after {left} were left, the next run ended {again.returncode} "
                             "and its files are not the clean run's")
        shutil.rmtree(root)
        if not wrong:
            return None
        return (f"{describe(fault)}: status {result.returncode}: " + "; ".join(wrong) + "\n"
                + result.stderr.decode("latin-1")[-1500:])

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        problems = [p for p in pool.map(one, enumerate(every)) if p]
    if problems:
        raise AssertionError(f"{len(problems)} of {len(every)} faults went wrong:\n" + "\n".join(problems))
    print(f"{len(every)} failing calls of {sum(1 for c in counts.values() if c)} kinds: every file kept whole")


# LOGTALY: two nodes, logs in the run directory, seven days kept, earlier reports there.
def make_logtaly_board(programs):
    def make(root):
        run_dir = os.path.join(root, "run")
        os.makedirs(os.path.join(root, "c", "RA"))
        harness.make_board(programs, run_dir, nodes=2, megabytes=0.02, seed=5)
        harness.write_cfg(run_dir, last_node=2, days="7")
        for name in REPORTS:
            harness.write(os.path.join(run_dir, name), OLD_REPORT)
        return run_dir
    return make


def check_logtaly(result, failures, files, original, clean):
    wrong = []
    for name in ("run/RA1.LOG", "run/RA2.LOG"):
        if name not in files:
            wrong.append(f"{name} is gone")
        elif files[name] not in (original[name], clean[name]):
            wrong.append(f"{name} holds neither its old nor its trimmed bytes")
    if files.get("run/logtaly.cfg") != original["run/logtaly.cfg"]:
        wrong.append("logtaly.cfg changed")
    for name in REPORTS:
        report, whole = files.get("run/" + name), clean["run/" + name]
        # A log the run could not read leaves its calls out of the reports (it is named,
        # status 2): a report then differs from the clean run's, but is still whole.
        partial = (result.returncode == 2 and report is not None
                   and report[:16] == whole[:16] and report[-12:] == whole[-12:])
        if report not in (OLD_REPORT, whole) and not partial:
            wrong.append(f"{name} is neither its old nor a whole new file")
    return wrong


# LOGTSET: CONFIG.RA in C:\RA, its batch file and a menu with one Type 7 door, and a
# logtaly.cfg with a backup to replace.
OLD_CONFIG = b"BBS_Type=RA2\r\nNumber_of_Days=9\r\n"
OLD_BACKUP = b"earlier backup\r\n"
ANSWERS = b"".join(a + b"\n" for a in [b""] * 9 + [b"C:\\RA\\BBS.BAT", b"y", b"y"])
# Where the doors are imported from: a run that can't read one says so and goes on.
IMPORTED = ("CONFIG.RA", "BBS.BAT", "MENUS", "DOORS.MNU")


def menu_record(kind, data):
    record = bytearray(464)
    record[0] = kind
    record[276] = len(data)
    record[277:277 + len(data)] = data
    return bytes(record)


def make_logtset_board(root):
    ra = os.path.join(root, "c", "RA")
    run_dir = os.path.join(root, "run")
    os.makedirs(os.path.join(ra, "MENUS"))
    os.makedirs(run_dir)
    harness.write(os.path.join(ra, "CONFIG.RA"), harness.config_ra_bytes("C:\\RA\\RA*N.LOG"))
    harness.write(os.path.join(ra, "BBS.BAT"), b"IF ERRORLEVEL 34 GOTO LORD\r\n")
    harness.write(os.path.join(ra, "MENUS", "DOORS.MNU"),
                  menu_record(7, b" /BS=0") + menu_record(7, b"DOOR.BAT"))
    harness.write(os.path.join(run_dir, "logtaly.cfg"), OLD_CONFIG)
    harness.write(os.path.join(run_dir, "logtaly.z$5"), OLD_BACKUP)
    return run_dir


def lines_within(part, whole):
    """Whether every line of `part` is a line of `whole`, in the same order."""
    rest = iter(whole.split(b"\r\n"))
    return all(any(line == other for other in rest) for line in part.split(b"\r\n"))


def check_logtset(result, failures, files, original, clean):
    wrong = []
    config = files.get("run/logtaly.cfg", b"(gone)")
    backup = files.get("run/logtaly.z$5", b"(gone)")
    new_config = clean["run/logtaly.cfg"]
    # A batch file or menu that can't be read is named, and the file is written without
    # its doors (status 2).
    import_failed = any(os.path.basename(p).upper() in IMPORTED for p in failures)
    without_doors = (result.returncode == 2 and import_failed and config != OLD_CONFIG
                     and lines_within(config, new_config))
    if config not in (OLD_CONFIG, new_config) and not without_doors:
        wrong.append("logtaly.cfg is neither its old nor its new text")
    if backup not in (OLD_BACKUP, OLD_CONFIG):
        wrong.append("logtaly.z$5 is neither its old nor its new text")
    if config != OLD_CONFIG and backup != OLD_CONFIG:
        wrong.append("logtaly.cfg was replaced, but not backed up")
    # The reference files go in whole, or stay as they were (absent here); an import
    # that failed (and was named) leaves its doors out of them too.
    for name in ("menunams.tmp", "type7.mns"):
        listing = files.get("run/" + name)
        if listing is not None and listing != clean["run/" + name] and not (
                import_failed and lines_within(listing, clean["run/" + name])):
            wrong.append(f"{name} is neither absent nor the clean run's")
    return wrong


def main():
    programs, rest = harness.parse_args(sys.argv)
    if programs.sanitized or programs.wine:
        print("skipped: the preload library wraps the calls the sanitizers' runtime (or Wine) wraps")
        return harness.SKIP
    which = rest[0] if rest else "logtaly"
    library = os.path.join(programs.build_dir, "tests", "libfault_preload.so")
    if not os.path.exists(library):
        sys.exit(f"missing {library}: build every target first")
    work = harness.new_work_dir("fault-sweep")
    try:
        if which == "logtaly":
            programs.require(programs.logtaly, programs.make_board)
            sweep(Sweep(programs, work, programs.logtaly, make_logtaly_board(programs)), b"", check_logtaly)
        elif which == "logtset":
            programs.require(programs.logtset)
            sweep(Sweep(programs, work, programs.logtset, make_logtset_board), ANSWERS, check_logtset)
        else:
            sys.exit(f"unknown sweep {which}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
