#!/usr/bin/env python3
# The Windows programs under Wine write what the Linux programs write: on the sample
# board, under the same frozen clock, logtaly.exe and the Linux logtaly leave the same
# trimmed node logs, reports and chatrqst.rpt, byte for byte (every file but the run log,
# which copies the environment). With a NAME after the board, both boards are put in a
# directory of that name: a name CP437 lacks ("Борд") must serve as any other, as the
# start directory and in LOGTALY_DRIVE_C.
#
# usage: windows_identity_test.py --build WINDOWS_BUILD --wine WINE_RUN --tools LINUX_BUILD BOARD_DIR [NAME]
import filecmp
import os
import shutil
import sys

import harness


def build_sample_board(programs, source, drive):
    """The sample board as examples/run builds it, for the test's fixed day."""
    board = os.path.join(drive, "RA")
    os.makedirs(os.path.join(board, "TXTFILES"))
    os.makedirs(os.path.join(board, "MENUS"))
    for name in ("logtaly.cfg", "RABATCH.BAT"):
        shutil.copyfile(os.path.join(source, name), os.path.join(board, name))
    tools = os.path.dirname(programs.make_board)
    harness.check_run([os.path.join(tools, "make_config_ra"), "--from", os.path.join(source, "CONFIG.RA.txt"),
                       "--out", os.path.join(board, "CONFIG.RA")])
    for description in sorted(os.listdir(os.path.join(source, "menus"))):
        name = os.path.splitext(description)[0]
        harness.check_run([os.path.join(tools, "make_menu"), "--from",
                           os.path.join(source, "menus", description),
                           "--out", os.path.join(board, "MENUS", name + ".MNU")])
    harness.check_run([programs.make_board, "--out", board, "--nodes", "4", "--megabytes", "0.6",
                       "--seed", "1994", "--style", "compact", "--today", harness.TODAY,
                       "--span-days", "42", "--days", "30"])


def files_under(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


def main():
    programs, rest = harness.parse_args(sys.argv)
    if not programs.wine or len(rest) not in (1, 2):
        sys.exit("usage: windows_identity_test.py --build DIR --wine WINE_RUN --tools DIR BOARD_DIR [NAME]")
    linux_logtaly = os.path.join(os.path.dirname(os.path.dirname(programs.make_board)), "logtaly")
    programs.require(programs.logtaly, linux_logtaly, programs.make_board)
    if not os.path.exists(harness.FAKETIME_LIBRARY):
        print("skipped: libfaketime is not installed; the runs need one frozen clock")
        return harness.SKIP
    top = harness.new_work_dir("windows-identity")
    try:
        work = os.path.join(top, *rest[1:])
        os.makedirs(work, exist_ok=True)
        pristine = os.path.join(work, "pristine")
        build_sample_board(programs, rest[0], pristine)
        statuses, errors = {}, {}
        for system, program in (("linux", linux_logtaly), ("windows", programs.logtaly)):
            drive = os.path.join(work, system)
            shutil.copytree(pristine, drive)
            extra = {"LOGTALY_DRIVE_C": drive}
            if len(rest) > 1:
                # Wine reads Unix names and the environment in the locale's character set.
                extra["LC_CTYPE"] = "C.UTF-8"
            env = harness.program_env(programs, extra=extra)
            result = harness.run([program], os.path.join(drive, "RA"), env, timeout=60)
            problem = harness.crashed(result)
            if problem:
                raise AssertionError(f"{system}: {problem}\n{result.stderr.decode('latin-1')[-2000:]}")
            statuses[system] = result.returncode
            errors[system] = result.stderr.decode("latin-1")[-2000:]
        if statuses["linux"] != statuses["windows"]:
            raise AssertionError(f"exit statuses differ: {statuses}\n{errors}")
        linux, windows = os.path.join(work, "linux"), os.path.join(work, "windows")
        names = files_under(linux) | files_under(windows)
        names.discard(os.path.join("RA", "logtaly.log"))
        # cdchk.zzz holds the start directory, as each system names it.
        capture = os.path.join("RA", "cdchk.zzz")
        names.discard(capture)
        for system, wanted in (("linux", os.path.join(linux, "RA")),
                               ("windows", "Z:" + os.path.join(windows, "RA").replace("/", "\\"))):
            got = harness.read(os.path.join(work, system, capture))
            if got != wanted.encode() + b"\r\n":
                raise AssertionError(f"{system}: cdchk.zzz holds {got!r}, want {wanted!r}")
        different = [name for name in sorted(names)
                     if not (os.path.isfile(os.path.join(linux, name)) and
                             os.path.isfile(os.path.join(windows, name)) and
                             filecmp.cmp(os.path.join(linux, name), os.path.join(windows, name),
                                         shallow=False))]
        if different:
            raise AssertionError(f"the Windows run wrote other bytes in: {', '.join(different)}")
        trimmed = [name for name in names if name.upper().endswith(".LOG") and
                   not filecmp.cmp(os.path.join(pristine, name), os.path.join(linux, name), shallow=False)]
        for must in ("RA/chatrqst.rpt", "RA/TXTFILES/LOGTALY.ASC", "RA/TXTFILES/LOGTALY.ANS"):
            if must.replace("/", os.sep) not in names:
                raise AssertionError(f"neither run wrote {must}")
        print(f"same bytes in {len(names)} files ({len(trimmed)} logs trimmed), exit status {statuses['linux']}")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
