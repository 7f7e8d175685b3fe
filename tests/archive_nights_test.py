#!/usr/bin/env python3
# Sixty nights of a board that keeps an archive. Generated logs of many weeks are cut into
# days; the board starts with the days up to the first night, and before each night's run
# (under a frozen clock set to that night) the day's lines are appended to each log. After
# every night, for every node: the archive, its months in order, is exactly the lines of
# the days before the window, each in its month's file; the log holds the rest of the lines
# it ever had and no day before the window. A second run the same night changes nothing.
# One board has compact logs and a plain archive, the other expanded logs (through
# CONFIG.RA) and a gzip archive.
#
# usage: archive_nights_test.py --build DIR [--sanitized]
import datetime
import gzip
import os
import shutil
import sys

import harness

NIGHTS = 60
NODES = 3
DAYS = 30  # Number_of_Days
MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]
DAYS_BEFORE = [0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334]


def day_number(date):
    """The pass's own count of days: 365 a year, the months' days of a common year."""
    return date.year * 365 + DAYS_BEFORE[date.month - 1] + date.day


def cut_into_days(data, style, last_day):
    """The log's lines, each run of them from a date line on, with that line's date."""
    mark = b"----" if style == "compact" else b">"
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    days = []
    for line in lines:
        if line.startswith(mark):
            text = (line[16:25] if style == "compact" else line[2:8]).decode("latin-1")
            days.append([text, b""])
        if not days:
            raise AssertionError("a generated log starts with a line before its first date line")
        days[-1][1] += line + b"\r\n"
    # Expanded dates have no year: counted back from the last day.
    dated = []
    year = last_day.year
    later = None
    for text, data in reversed(days):
        month = MONTHS.index(text[3:6].upper()) + 1
        if later is not None and (month, int(text[:2])) > (later.month, later.day):
            year -= 1
        date = datetime.date(year, month, int(text[:2]))
        dated.append((date, data))
        later = date
    dated.reverse()
    return dated


def archive_of(run_dir, node, compress):
    """Each month's file of node k's archive, by month."""
    top = os.path.join(run_dir, "ARCHIVE")
    months = {}
    for month in sorted(os.listdir(top)) if os.path.isdir(top) else []:
        path = os.path.join(top, month, f"RA{node}.LOG" + (".GZ" if compress else ""))
        if os.path.exists(path):
            data = harness.read(path)
            months[month] = gzip.decompress(data) if compress else data
    return months


def aged(date, today):
    return day_number(date) + DAYS - 1 < day_number(today)


def check_night(what, k, today, log_before, archive_before, archive, log, dates):
    """What the night's run took from the log's start went, whole days before the window
    and in order, to their months' archive files; the log keeps the rest."""
    for month, data in archive_before.items():
        if not archive.get(month, b"").startswith(data):
            raise AssertionError(f"{what}: node {k}'s archive {month} lost bytes it held")
    taken = b"".join(archive[m][len(archive_before.get(m, b"")):] for m in sorted(archive))
    if not log_before.startswith(taken):
        raise AssertionError(f"{what}: node {k}'s archive got {len(taken)} bytes that are not the "
                             f"log's first lines")
    rest = log_before[len(taken):]
    lines = taken.split(b"\r\n")[:-1]
    month_of = None
    by_month = {}
    for line in lines:
        if line in dates:
            if not aged(dates[line], today):
                raise AssertionError(f"{what}: node {k}: a day inside the window was archived")
            month_of = dates[line].strftime("%Y%m")
        by_month[month_of] = by_month.get(month_of, b"") + line + b"\r\n"
    for month, data in by_month.items():
        if archive[month][len(archive_before.get(month, b"")):] != data:
            raise AssertionError(f"{what}: node {k}: lines went to the wrong month's file")
    first = rest.split(b"\r\n", 1)[0]
    if rest and (first not in dates or aged(dates[first], today)):
        raise AssertionError(f"{what}: node {k}'s log still starts with a day before the window")
    if not harness.is_trimmed_from(log, rest) or (rest and not log.startswith(first + b"\r\n")):
        raise AssertionError(f"{what}: node {k}'s log is not what is left after its archived days")


def run_nights(programs, work, style, compress):
    first = datetime.date(2026, 9, 1)
    last = first + datetime.timedelta(days=NIGHTS - 1)
    generated = os.path.join(work, style, "generated")
    os.makedirs(generated)
    harness.make_board(programs, generated, nodes=NODES, megabytes=0.6, seed=11, style=style,
                       extra=["--today", last.strftime("%m-%d-%Y"), "--span-days", str(42 + NIGHTS)])
    days = {k: cut_into_days(harness.read(os.path.join(generated, f"RA{k}.LOG")), style, last)
            for k in range(1, NODES + 1)}
    root = os.path.join(work, style, "board")
    run_dir = os.path.join(root, "run")
    logs = os.path.join(root, "c", "RA") if style == "expanded" else run_dir
    os.makedirs(run_dir)
    os.makedirs(logs, exist_ok=True)
    extra = ["Archive_Dir=ARCHIVE"] + (["Archive_Compress=True"] if compress else [])
    if style == "expanded":
        harness.write(os.path.join(logs, "CONFIG.RA"), harness.config_ra_bytes("C:\\RA\\RA*N.LOG"))
        harness.write_cfg(run_dir, days=str(DAYS), extra_lines=extra)
    else:
        harness.write_cfg(run_dir, last_node=NODES, days=str(DAYS), extra_lines=extra)
    for k in range(1, NODES + 1):
        harness.write(os.path.join(logs, f"RA{k}.LOG"), b"")
    given = {k: 0 for k in days}  # days appended so far
    # The date of each date line, by its bytes.
    dates = {k: {data.split(b"\r\n", 1)[0]: date for date, data in node_days}
             for k, node_days in days.items()}
    checked = 0
    for night in range(NIGHTS):
        today = first + datetime.timedelta(days=night)
        for k, node_days in days.items():
            new = b""
            while given[k] < len(node_days) and node_days[given[k]][0] <= today:
                new += node_days[given[k]][1]
                given[k] += 1
            with open(os.path.join(logs, f"RA{k}.LOG"), "ab") as f:
                f.write(new)
        env = harness.program_env(programs, extra={"LOGTALY_DRIVE_C": os.path.join(root, "c"),
                                                   "FAKETIME": today.strftime("%Y-%m-%d") + " 21:30:00",
                                                   "FAKETIME_NO_CACHE": "1"})
        what = f"{style}, night {night + 1} ({today})"
        before_logs = {k: harness.read(os.path.join(logs, f"RA{k}.LOG")) for k in days}
        before_archives = {k: archive_of(run_dir, k, compress) for k in days}
        for again in (False, True):
            before = harness.snapshot(root)
            result = harness.run([programs.logtaly], run_dir, env, timeout=60)
            if result.returncode != 0 or harness.crashed(result):
                raise AssertionError(f"{what}: exit {result.returncode}\n{result.stderr.decode('latin-1')}")
            if again and harness.snapshot(root) != before:
                raise AssertionError(f"{what}: a second run the same night changed files")
        for k in days:
            check_night(what, k, today, before_logs[k], before_archives[k],
                        archive_of(run_dir, k, compress),
                        harness.read(os.path.join(logs, f"RA{k}.LOG")), dates[k])
            checked += 1
    print(f"{style}: {NIGHTS} nights, {checked} node archives checked")


def main():
    programs, _ = harness.parse_args(sys.argv)
    programs.require(programs.logtaly, programs.make_board)
    if not os.path.exists(harness.FAKETIME_LIBRARY):
        print("no clock library: the nights need a frozen clock")
        return harness.SKIP
    work = harness.new_work_dir("archive-nights")
    try:
        run_nights(programs, work, "compact", False)
        run_nights(programs, work, "expanded", True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
