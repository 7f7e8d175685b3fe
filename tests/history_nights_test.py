#!/usr/bin/env python3
# The daily history night after night: a generated board is run on 60 nights under a
# moving frozen clock, the logs trimmed to a week, with each day's lines appended to the
# logs before its night. The history's rows must equal, byte for byte, those of a single
# run over the same logs untrimmed (whose first run fills in every day they hold), and
# the monthly report must show their sums.
#
# usage: history_nights_test.py --build DIR [--sanitized]
import datetime
import os
import re
import shutil
import sys

import harness

NIGHTS = 60
LAST_NIGHT = datetime.date(2027, 2, 20)
DATE_LINE = re.compile(rb"^-{10}  \w{3} (\d\d \w{3} \d\d)")


def day_of(text):
    return datetime.datetime.strptime(text.decode(), "%d %b %y").date()


def lines_by_day(path):
    """The log's lines (with their line ends), each with the date of the date line it
    stands under (lines before the first, the first's)."""
    data = harness.read(path)
    lines = data.split(b"\r\n")
    assert lines[-1] == b""
    lines = [line + b"\r\n" for line in lines[:-1]]
    dated, day = [], None
    for line in lines:
        match = DATE_LINE.match(line)
        if match:
            day = day_of(match.group(1))
        dated.append([day, line])
    first = next(day for day, _ in dated if day is not None)
    for entry in dated:
        if entry[0] is None:
            entry[0] = first
    return dated


def write_config(board):
    """logtaly.cfg as the generator made it, with the history's two settings ahead of
    the door sections."""
    path = os.path.join(board, "logtaly.cfg")
    text = harness.read(path)
    text = b"History_File=HIST\r\nHistory_Report=MONTHS\r\n" + text
    harness.write(path, text)


def run_at(programs, board, night):
    env = harness.program_env(programs, extra={"FAKETIME": f"{night.isoformat()} 21:30:00"})
    result = harness.run([programs.logtaly], cwd=board, env=env)
    why = harness.crashed(result)
    if why or result.returncode != 0:
        raise AssertionError(f"night {night}: {why or result.returncode}\n"
                             f"{result.stdout.decode('latin-1')}\n{result.stderr.decode('latin-1')}")


def history_sums(csv):
    """Calls, minutes, downloads and bytes by month, and in all, of a NAME.CSV."""
    months, total = {}, [0, 0, 0, 0]
    for line in csv.decode().split("\r\n")[1:]:
        if not line:
            continue
        date, _node, calls, minutes, downloads, size, _chat = line.split(",")
        counts = [int(calls), int(minutes), int(downloads), int(size)]
        month = months.setdefault(date[:7], [0, 0, 0, 0])
        for i, value in enumerate(counts):
            month[i] += value
            total[i] += value
    return months, total


def check_report(report, csv):
    months, total = history_sums(csv)
    # The coloured file's lines without their colour codes.
    text = [re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", line)
            for line in report.decode("latin-1").split("\r\n")]
    names = {f"{datetime.date(2000, m, 1):%b}": m for m in range(1, 13)}
    shown = 0
    for line in text:
        match = re.match(r" (\w{3}) (\d{4}) +(\d+) +(\d+):(\d\d) ", line)
        if match:
            key = f"{match.group(2)}-{names[match.group(1)]:02d}"
            want = months.get(key, [0, 0, 0, 0])
            got_minutes = int(match.group(4)) * 60 + int(match.group(5))
            assert [int(match.group(3)), got_minutes] == want[:2], (line, want)
            shown += 1
        elif line.startswith(" Total"):
            numbers = line.split()
            assert int(numbers[1]) == total[0], (line, total)
    assert shown == len(months), (shown, months)
    assert len(text) <= 24 + 1, len(text)


def main():
    programs, _ = harness.parse_args(sys.argv)
    if not os.path.exists(harness.FAKETIME_LIBRARY):
        print("skipped: the nights need the clock library (faketime)")
        sys.exit(harness.SKIP)
    work = harness.new_work_dir("history-nights")
    try:
        source = os.path.join(work, "source")
        os.makedirs(source)
        harness.make_board(programs, source, nodes=3, megabytes=0.4, seed=24,
                           extra=["--today", LAST_NIGHT.strftime("%m-%d-%Y"), "--span-days", "75",
                                  "--days", "7", "--doors"])
        logs = sorted(name for name in os.listdir(source) if name.endswith(".LOG"))
        dated = {name: lines_by_day(os.path.join(source, name)) for name in logs}

        # Night after night: the lines up to each night's day appended, then a run.
        nightly = os.path.join(work, "nightly")
        os.makedirs(nightly)
        shutil.copy(os.path.join(source, "logtaly.cfg"), nightly)
        write_config(nightly)
        given = {name: 0 for name in logs}
        for turn in range(NIGHTS):
            night = LAST_NIGHT - datetime.timedelta(days=NIGHTS - 1 - turn)
            for name in logs:
                lines = dated[name]
                end = given[name]
                while end < len(lines) and lines[end][0] <= night:
                    end += 1
                with open(os.path.join(nightly, name), "ab") as log:
                    log.write(b"".join(line for _, line in lines[given[name]:end]))
                given[name] = end
            run_at(programs, nightly, night)
            if turn == 0:
                first_csv = harness.read(os.path.join(nightly, "HIST.CSV"))
        assert all(given[name] == len(dated[name]) for name in logs)

        # One run over the whole logs, untrimmed, on the last night.
        single = os.path.join(work, "single")
        os.makedirs(single)
        for name in logs + ["logtaly.cfg"]:
            shutil.copy(os.path.join(source, name), single)
        write_config(single)
        run_at(programs, single, LAST_NIGHT)

        for name in ("HIST.CSV", "HIST.DOR"):
            got = harness.read(os.path.join(nightly, name))
            want = harness.read(os.path.join(single, name))
            if got != want:
                import difflib
                diff = "\n".join(difflib.unified_diff(want.decode().split("\r\n"),
                                                    got.decode().split("\r\n"), "single", "nights",
                                                    lineterm="", n=1))
                raise AssertionError(f"{name} of the nights differs from the single run's:\n"
                                     f"{diff[:3000]}")
        csv = harness.read(os.path.join(single, "HIST.CSV"))
        assert len(csv) > len(first_csv) * 2, "the history did not grow"
        first_day = csv.split(b"\r\n")[1][:10].decode()
        assert first_day < (LAST_NIGHT - datetime.timedelta(days=NIGHTS + 7)).isoformat(), first_day
        doors = harness.read(os.path.join(single, "HIST.DOR"))
        assert doors.count(b"\r\n") > 20, doors[:500]
        for name in ("MONTHS.ASC", "MONTHS.ANS"):
            check_report(harness.read(os.path.join(nightly, name)), csv)
        rows, door_rows = csv.count(b"\r\n") - 1, doors.count(b"\r\n") - 1
        print(f"{NIGHTS} nights: {rows} day rows, {door_rows} door rows, as the single run's")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
