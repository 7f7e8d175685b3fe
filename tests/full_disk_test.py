#!/usr/bin/env python3
# Writes that fail for real. A board whose node 2 and report directory lie on a full
# tmpfs (when this test may mount one), and a board under a file-size limit with SIGXFSZ
# ignored: a trimmed copy that cannot be written leaves its node log byte-identical, a
# report that cannot be written keeps its earlier file and is named in a warning, the run
# ends with status 2, and nothing half-written is left under a name LOGTALY or the board
# reads (no trimmed copy, no report's ".new" file). An archive directory on a full tmpfs
# leaves both node logs byte-identical, with a warning naming the archive file, and no
# record of a pending append; with room again, a run trims them and archives what they lose.
#
# usage: full_disk_test.py --build DIR [--sanitized]
import errno
import os
import resource
import shutil
import subprocess
import sys

import harness

REPORTS = ["LOGTALY.ANS", "LOGTALY.ASC", "BBSGRAPH.ANS", "BBSGRAPH.ASC",
           "BBS15S.SSP", "BBS15S.ANS", "BBS15S.ASC", "BBS7S.ANS", "BBS7S.ASC"]
OLD_REPORT = b"an earlier report\r\n"


def warning_lines(result):
    return [line for line in result.stderr.decode("latin-1").splitlines() if "can't write" in line]


def check_warned(result, name, what):
    if not any(name.upper() in line.upper() for line in warning_lines(result)):
        raise AssertionError(f"{what}: no warning names {name}; standard error was:\n"
                             + result.stderr.decode("latin-1"))


def build_board(programs, root, node_dirs, extra=()):
    """Node k's log is root/RA/NODEk/RA.LOG (CONFIG.RA says C:\\RA\\NODE*N\\RA.LOG);
    LOGTALY runs in root/run; the reports go to root/RA/NODE2/REP."""
    generated = os.path.join(root, "generated")
    os.makedirs(generated)
    harness.make_board(programs, generated, nodes=2, megabytes=2, seed=3)
    ra = os.path.join(root, "RA")
    os.makedirs(ra, exist_ok=True)
    harness.write(os.path.join(ra, "CONFIG.RA"), harness.config_ra_bytes("C:\\RA\\NODE*N\\RA.LOG"))
    for k in (1, 2):
        os.makedirs(node_dirs[k], exist_ok=True)
        shutil.copyfile(os.path.join(generated, f"RA{k}.LOG"), os.path.join(node_dirs[k], "RA.LOG"))
    shutil.rmtree(generated)
    reports = os.path.join(node_dirs[2], "REP")
    os.makedirs(reports, exist_ok=True)
    for name in REPORTS:
        harness.write(os.path.join(reports, name), OLD_REPORT)
    run_dir = os.path.join(root, "run")
    os.makedirs(run_dir, exist_ok=True)
    harness.write_cfg(run_dir, output="C:\\RA\\NODE2\\REP\\LOGTALY", graph="C:\\RA\\NODE2\\REP\\BBSGRAPH",
                      game15="C:\\RA\\NODE2\\REP\\BBS15S", game7="C:\\RA\\NODE2\\REP\\BBS7S",
                      extra_lines=extra)
    return run_dir, reports


def run_logtaly(programs, root, run_dir, preexec=None):
    env = harness.program_env(programs, extra={"LOGTALY_DRIVE_C": root})
    result = harness.run([programs.logtaly], run_dir, env, timeout=120, preexec=preexec)
    problem = harness.crashed(result)
    if problem:
        raise AssertionError(f"logtaly crashed: {problem}")
    return result


def fill(directory):
    """Writes a file until the file system holding `directory` has no byte left."""
    with open(os.path.join(directory, "FILLER"), "wb", buffering=0) as f:
        for size in (1 << 20, 1 << 16, 1 << 12, 1):
            block = b"\0" * size
            while True:
                try:
                    f.write(block)
                except OSError as e:
                    if e.errno != errno.ENOSPC:
                        raise
                    break


def leftovers(directory):
    return harness.files_named(directory, ".TMP") + harness.files_named(directory, ".NEW")


def reference_run(programs, work):
    """The same board on an ordinary disk with no limit: the logs before and after, and
    the complete reports."""
    reference = os.path.join(work, "reference")
    ref_nodes = {k: os.path.join(reference, "RA", f"NODE{k}") for k in (1, 2)}
    ref_run, ref_reports = build_board(programs, reference, ref_nodes)
    original = {k: harness.read(os.path.join(ref_nodes[k], "RA.LOG")) for k in (1, 2)}
    result = run_logtaly(programs, reference, ref_run)
    if result.returncode != 0:
        raise AssertionError(f"reference run: exit {result.returncode}\n{result.stderr.decode()}")
    trimmed = {k: harness.read(os.path.join(ref_nodes[k], "RA.LOG")) for k in (1, 2)}
    for k in (1, 2):
        if trimmed[k] == original[k]:
            raise AssertionError(f"reference run left node {k}'s log untrimmed")
    complete_reports = {name: harness.read(os.path.join(ref_reports, name)) for name in REPORTS}
    return original, trimmed, complete_reports


def check_reports(result, reports, complete_reports, what):
    for name in REPORTS:
        got = harness.read(os.path.join(reports, name))
        if got == OLD_REPORT:
            check_warned(result, name, what)
        elif got != complete_reports[name]:
            raise AssertionError(f"{what}: {name} is neither the earlier file nor the complete report")


def full_tmpfs(programs, work, original, trimmed, complete_reports):
    root = os.path.join(work, "board")
    nodes = {k: os.path.join(root, "RA", f"NODE{k}") for k in (1, 2)}
    os.makedirs(nodes[2])
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", nodes[2]],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if mounted.returncode != 0:
        print("full tmpfs: skipped (this test may not mount a tmpfs: "
              f"{mounted.stderr.decode().strip()})")
        return False
    try:
        run_dir, reports = build_board(programs, root, nodes)
        fill(nodes[2])
        result = run_logtaly(programs, root, run_dir)
        what = "full tmpfs"
        if result.returncode != 2:
            raise AssertionError(f"{what}: exit {result.returncode}, want 2\n{result.stderr.decode()}")
        if harness.read(os.path.join(nodes[1], "RA.LOG")) != trimmed[1]:
            raise AssertionError(f"{what}: node 1's log (on a disk with room) is not the trimmed log")
        if harness.read(os.path.join(nodes[2], "RA.LOG")) != original[2]:
            raise AssertionError(f"{what}: node 2's log changed although its trimmed copy could not be written")
        check_warned(result, "RA2.TMP", what)
        check_reports(result, reports, complete_reports, what)
        left = leftovers(root)
        if left:
            raise AssertionError(f"{what}: half-written files left: {left}")
        print(f"{what}: node 2's log and the reports kept, {len(warning_lines(result))} warnings, exit 2")
    finally:
        subprocess.run(["umount", nodes[2]])
    return True


def full_archive(programs, work, original, trimmed):
    root = os.path.join(work, "archived")
    nodes = {k: os.path.join(root, "RA", f"NODE{k}") for k in (1, 2)}
    archive = os.path.join(root, "run", "ARCHIVE")
    os.makedirs(archive)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", archive],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if mounted.returncode != 0:
        print("full archive: skipped (this test may not mount a tmpfs: "
              f"{mounted.stderr.decode().strip()})")
        return
    what = "full archive"
    try:
        run_dir, _ = build_board(programs, root, nodes, extra=["Archive_Dir=ARCHIVE"])
        # Room for the records of pending appends, not for the lines.
        fill(archive)
        filler = os.path.join(archive, "FILLER")
        os.truncate(filler, os.path.getsize(filler) - (64 << 10))
        result = run_logtaly(programs, root, run_dir)
        if result.returncode != 2:
            raise AssertionError(f"{what}: exit {result.returncode}, want 2\n{result.stderr.decode()}")
        for k in (1, 2):
            if harness.read(os.path.join(nodes[k], "RA.LOG")) != original[k]:
                raise AssertionError(f"{what}: node {k}'s log changed although its archive could not be written")
        check_warned(result, "ARCHIVE", what)
        left = leftovers(root) + harness.files_named(archive, ".ARC") + [
            path for path in harness.files_named(archive, ".LOG") if os.path.getsize(path)]
        if left:
            raise AssertionError(f"{what}: half-written files left: {left}")
        print(f"{what}: both node logs kept, {len(warning_lines(result))} warnings, exit 2")
    finally:
        subprocess.run(["umount", archive])
    result = run_logtaly(programs, root, run_dir)
    if result.returncode != 0:
        raise AssertionError(f"{what}, with room again: exit {result.returncode}\n{result.stderr.decode()}")
    for k in (1, 2):
        # Both nodes' logs are RA.LOG: one archive file holds node 1's lines, then node 2's.
        if harness.read(os.path.join(nodes[k], "RA.LOG")) != trimmed[k]:
            raise AssertionError(f"{what}, with room again: node {k}'s log is not the trimmed log")
    months = sorted(os.listdir(archive))
    kept = b"".join(harness.read(os.path.join(archive, m, "RA.LOG")) for m in months
                    if os.path.exists(os.path.join(archive, m, "RA.LOG")))
    if not kept or any(line not in original[1] + original[2] for line in kept.split(b"\r\n")):
        raise AssertionError(f"{what}, with room again: the archive holds {len(kept)} bytes, not the logs' lines")


def file_size_limit(programs, work, original, complete_reports):
    root = os.path.join(work, "limited")
    nodes = {k: os.path.join(root, "RA", f"NODE{k}") for k in (1, 2)}
    run_dir, reports = build_board(programs, root, nodes)
    limit = 64 * 1024  # well below each trimmed copy, above every report

    def limited():
        harness.ignore_sigxfsz()
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    result = run_logtaly(programs, root, run_dir, preexec=limited)
    what = "file-size limit"
    if result.returncode != 2:
        raise AssertionError(f"{what}: exit {result.returncode}, want 2\n{result.stderr.decode()}")
    for k in (1, 2):
        if harness.read(os.path.join(nodes[k], "RA.LOG")) != original[k]:
            raise AssertionError(f"{what}: node {k}'s log changed although its trimmed copy could not be written")
        check_warned(result, f"RA{k}.TMP", what)
    check_reports(result, reports, complete_reports, what)
    left = leftovers(root)
    if left:
        raise AssertionError(f"{what}: half-written files left: {left}")
    print(f"{what}: both node logs kept, {len(warning_lines(result))} warnings, exit 2")


def main():
    programs, _ = harness.parse_args(sys.argv)
    programs.require(programs.logtaly, programs.make_board)
    work = harness.new_work_dir("full-disk")
    try:
        original, trimmed, complete_reports = reference_run(programs, work)
        file_size_limit(programs, work, original, complete_reports)
        full_tmpfs(programs, work, original, trimmed, complete_reports)
        full_archive(programs, work, original, trimmed)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
