#!/usr/bin/env python3
# `logtaly --check` on boards on disk: it writes nothing at all (every file under the
# board's root keeps its bytes, and no file comes or goes), it ends with the status the run
# then ends with, and each node's size it says trimming would keep is the size of the log
# the run leaves. Also the no-configuration case and what --help names.
#
# usage: check_test.py --build DIR [--sanitized] [--wine WINE_RUN --tools DIR]
import os
import re
import shutil
import sys

import harness

KEEP = re.compile(rb"Node (\d+): [^;\n]*; trimming would keep (\d+) of its (\d+) bytes?\.")


def board(programs, work, overwrite):
    """Four nodes' logs in C:\\RA through CONFIG.RA; LOGTALY runs in `run`."""
    ra = os.path.join(work, "c", "RA")
    run = os.path.join(work, "run")
    os.makedirs(ra)
    os.makedirs(run)
    harness.make_board(programs, ra, nodes=4, megabytes=0.4, seed=23)
    harness.write(os.path.join(ra, "CONFIG.RA"), harness.config_ra_bytes("C:\\RA\\RA*N.LOG"))
    harness.write_cfg(run, overwrite=overwrite, days="20")
    env = harness.program_env(programs, extra={"LOGTALY_DRIVE_C": os.path.join(work, "c")})
    return ra, run, env


def check_then_run(programs, work, overwrite):
    name = f"Overwrite={overwrite}"
    ra, run, env = board(programs, work, overwrite)
    before = harness.snapshot(work)
    checked = harness.run([programs.logtaly, "--check"], run, env)
    problem = harness.crashed(checked)
    assert not problem, f"{name}: --check {problem}"
    after = harness.snapshot(work)
    assert after == before, f"{name}: --check changed {sorted(set(before.items()) ^ set(after.items()))}"
    # Under Wine the host path is the Windows one.
    for k in range(1, 5) if not programs.wine else ():
        assert f"Node {k}'s log C:\\RA\\RA{k}.LOG is {ra}/RA{k}.LOG".encode() in checked.stdout, \
            f"{name}: node {k}'s log not shown:\n{checked.stdout.decode('latin-1')}"
    kept = {int(m.group(1)): int(m.group(2)) for m in KEEP.finditer(checked.stdout)}
    if overwrite == "True":
        assert sorted(kept) == [1, 2, 3, 4], f"{name}: kept sizes {kept}:\n{checked.stdout.decode('latin-1')}"
    sizes = {k: os.path.getsize(os.path.join(ra, f"RA{k}.LOG")) for k in range(1, 5)}

    ran = harness.run([programs.logtaly], run, env)
    assert not harness.crashed(ran), f"{name}: the run {harness.crashed(ran)}"
    assert ran.returncode == checked.returncode, \
        f"{name}: --check ended {checked.returncode}, the run {ran.returncode}"
    for k in range(1, 5):
        log = os.path.getsize(os.path.join(ra, f"RA{k}.LOG"))
        if overwrite == "True":
            assert log == kept[k], f"{name}: node {k} kept {log} bytes, --check said {kept[k]}"
            assert log < sizes[k], f"{name}: node {k} was not trimmed ({log} of {sizes[k]} bytes)"
        else:
            copy = os.path.getsize(os.path.join(ra, f"RA{k}.TMP"))
            said = re.search(rb"Node %d: [^;\n]*; its trimmed copy would keep (\d+) " % k, checked.stdout)
            assert said and int(said.group(1)) == copy, f"{name}: node {k}'s copy is {copy} bytes"
    print(f"ok    {name}: --check wrote nothing, status {checked.returncode}, kept sizes as the run's")


def no_configuration(programs, work):
    _, run, env = board(programs, work, "True")
    os.remove(os.path.join(run, "logtaly.cfg"))
    before = harness.snapshot(work)
    checked = harness.run([programs.logtaly, "--check"], run, env)
    assert checked.returncode == 1, f"no configuration: status {checked.returncode}"
    assert b"a run would start LOGTSET" in checked.stdout, checked.stdout
    assert harness.snapshot(work) == before, "no configuration: --check wrote"
    print("ok    no configuration: status 1, LOGTSET not started, nothing written")


def help_text(programs, work):
    shown = harness.run([programs.logtaly, "--help"], work, harness.program_env(programs))
    assert shown.returncode == 0
    for word in (b"--check", b"logtaly.cfg", b"CONFIG.RA", b"logtaly.log", b"RA<n>.TMP", b"RA ",
                 b"LOGTALY_DRIVE_", b"TERM", b"LANG", b"Exit status", b"64", b"man logtaly"):
        assert word in shown.stdout, f"--help does not name {word!r}:\n{shown.stdout.decode()}"
    wrong = harness.run([programs.logtaly, "--chek"], work, harness.program_env(programs))
    assert wrong.returncode == 64
    print("ok    --help names the options, files, environment, statuses and manual")


def main():
    programs, _ = harness.parse_args(sys.argv)
    programs.require(programs.logtaly, programs.make_board)
    work = harness.new_work_dir("check")
    try:
        for i, overwrite in enumerate(("True", "False")):
            check_then_run(programs, os.path.join(work, str(i)), overwrite)
        no_configuration(programs, os.path.join(work, "none"))
        help_text(programs, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
