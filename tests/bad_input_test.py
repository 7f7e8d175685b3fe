#!/usr/bin/env python3
# Bad input, as one table of cases run against the real programs: garbage node logs,
# extreme lines, broken CONFIG.RA records, out-of-range numbers in every numeric
# setting, odd files where logs should be, odd menu files, and (group "permission", run
# as an unprivileged user over a board that user owns) unreadable files and read-only
# directories. Every case must end within its time limit, without a crash or a sanitizer
# report, with its stated status and message, and no node log may end as anything but
# itself or a trimmed copy made of its own lines.
#
# usage: bad_input_test.py --build DIR [--sanitized] input|permission
import copy
import fcntl
import os
import random
import shutil
import stat
import subprocess
import sys

import harness

NOBODY = 65534
DAYS_MESSAGE = b"Can't run!  Number_of_Days must be a number of 1 or more."
LAST_NODE_MESSAGE = b"Can't run!  Last_Node must be a whole number from 1 to 255."
CONFIG_RA_MESSAGE = b"Can't run!  Can't read the log file path from C:\\RA\\CONFIG.RA."
BUSY_MESSAGE = b"LOGTALY is already running in this directory."
REPORTS = ["LOGTALY.ANS", "LOGTALY.ASC", "BBSGRAPH.ANS", "BBSGRAPH.ASC"]


class Board:
    """A small board: logs RA1.LOG, RA2.LOG in `logs` (the run directory itself with
    Last_Node, C:\\RA through CONFIG.RA otherwise); LOGTALY runs in `run`."""

    def __init__(self, programs, work, through_config=False, nodes=2, megabytes=0.3):
        self.root = work
        self.ra = os.path.join(work, "c", "RA")
        self.run = os.path.join(work, "run")
        os.makedirs(self.ra)
        os.makedirs(self.run)
        self.through_config = through_config
        self.logs = self.ra if through_config else self.run
        harness.make_board(programs, self.logs, nodes=nodes, megabytes=megabytes, seed=11)
        harness.write(os.path.join(self.ra, "CONFIG.RA"), harness.config_ra_bytes("C:\\RA\\RA*N.LOG"))
        self.cfg(last_node=None if through_config else nodes)
        self.original = {}

    def cfg(self, **settings):
        harness.write_cfg(self.run, **settings)

    def log(self, k):
        return os.path.join(self.logs, f"RA{k}.LOG")

    def put_log(self, k, data):
        harness.write(self.log(k), data)

    def snapshot(self):
        for name in os.listdir(self.logs):
            path = os.path.join(self.logs, name)
            if name.upper().endswith(".LOG") and name.upper().startswith("RA") and os.path.isfile(path):
                try:
                    self.original[name] = harness.read(path)
                except PermissionError:
                    self.original[name] = None

    def env(self, programs, fixed_clock=True):
        return harness.program_env(programs, fixed_clock=fixed_clock,
                                   extra={"LOGTALY_DRIVE_C": os.path.join(self.root, "c")})


def yesterday_call_line(text):
    return (b"----------  Mon 21 Dec 26  RemoteAccess 2.02\r\n"
            b"+ 21:03:14  Test User on-line at 14400 bps\r\n" + text)


# Each case: (name, setup(board, programs) -> None, options). Options:
#   status: allowed exit statuses; out / err: texts that must appear on standard output /
#   error; check(board, result): more checks; config_ra: logs found through CONFIG.RA;
#   program: "logtaly" (default) or "logtset" with `answers`; timeout in seconds;
#   fixed_clock: False to run without the clock library.
def days_case(value, runs):
    def setup(board, programs):
        board.cfg(last_node=2, days=value)
    if runs:
        return (f"NUMBER_OF_DAYS {value}", setup, {"status": {0}})
    return (f"NUMBER_OF_DAYS {value}", setup, {"status": {1}, "out": [DAYS_MESSAGE], "check": stopped})


def last_node_case(value):
    def setup(board, programs):
        board.cfg(last_node=value)
    return (f"LAST_NODE {value}", setup, {"status": {1}, "out": [LAST_NODE_MESSAGE], "check": stopped})


def stopped(board, result):
    """A run stopped by its checks touches no log and leaves the run log empty."""
    for name, data in board.original.items():
        if harness.read(os.path.join(board.logs, name)) != data:
            raise AssertionError(f"{name} changed in a run stopped by its checks")
    run_log = os.path.join(board.run, "logtaly.log")
    if os.path.exists(run_log) and os.path.getsize(run_log) != 0:
        raise AssertionError("the run log is not empty after failed checks")


def log_is(k, want):
    def check(board, result):
        got = harness.read(board.log(k))
        if got != want(board):
            raise AssertionError(f"RA{k}.LOG: {len(got)} bytes, not the {len(want(board))} expected")
    return check


def random_logs(board, programs):
    rng = random.Random(1)
    board.put_log(1, rng.randbytes(1 << 20))
    # Random lines: printable runs, control bytes and line ends of every kind.
    pieces = [b"\r\n", b"\r", b"\n", b"\x00", b"\x1a", b"on-line at", b"off-line", b"----",
              b" Download [", b"(", b"bytes", b"errorlevel", b"DOS shell", b"back on-line", b">"]
    board.put_log(2, b"".join(rng.choice(pieces) if rng.random() < 0.3 else rng.randbytes(rng.randint(1, 40))
                              for _ in range(40000)))


def binary_log(board, programs):
    shutil.copyfile(programs.logtaly, board.log(1))


def long_line(board, programs):
    board.long_line_bytes = 200 * 1000 * 1000
    with open(board.log(1), "wb") as f:
        f.write(yesterday_call_line(b""))
        block = b"x" * (1 << 20)
        left = board.long_line_bytes
        while left:
            f.write(block[:min(left, len(block))])
            left -= min(left, len(block))


def check_long_line(board, result):
    # The call is kept whole: its last line, 200 MB without a CR, stays unended (the node
    # may still be writing it).
    path = board.log(1)
    head = yesterday_call_line(b"")
    want_size = len(head) + board.long_line_bytes
    if os.path.getsize(path) != want_size:
        raise AssertionError(f"RA1.LOG is {os.path.getsize(path)} bytes, want {want_size}")
    with open(path, "rb") as f:
        if f.read(len(head)) != head:
            raise AssertionError("RA1.LOG does not begin with the call's first lines")
        f.seek(want_size - 4)
        if f.read() != b"xxxx":
            raise AssertionError("RA1.LOG does not end with the long line, unended")
    os.remove(path)


# On node 2: node 1's log, which the style is taken from, stays a Compact one.
def only_cr(board, programs):
    board.put_log(2, b"\r" * 100000)


def only_lf(board, programs):
    board.put_log(2, b"\n" * 100000)


def lf_only_log(board, programs):
    board.put_log(2, harness.read(board.log(2)).replace(b"\r\n", b"\n"))


def undated_log(board, programs):
    # Node 2's calls without the day separators: node 1's last date would trim them.
    lines = harness.read(board.log(2)).split(b"\r\n")
    board.put_log(2, b"\r\n".join(line for line in lines if not line.startswith(b"----")))


def lf_line_ends(board, programs):
    board.put_log(1, harness.read(board.log(1)).replace(b"\r\n", b"\n"))


def short_day_separators(board, programs):
    # Day separators too short to hold a date text, one after the other.
    board.put_log(1, b"----\r\n----\r\n---------- \r\n" + harness.read(board.log(1)))


def huge_numbers(board, programs):
    lines = [b"----------  Mon 21 Dec 26  RemoteAccess 2.02"]
    # More calls and downloads than a 16-bit tally holds, and numbers of every size.
    for i in range(40000):
        lines.append(b"+ 10:00:00  Busy Caller on-line at 2400 bps")
        lines.append(b": 10:00:01  Busy Caller Download [C:\\FILES\\X.ZIP]")
        amount = [b"1E39", b"99999999999999999999999", b"-5", b"&HFFFFFFFFFFFFFFFF", b"1D308", b"NaN"][i % 6]
        lines.append(b": 10:00:02    (" + amount + b" bytes)")
        lines.append(b"+ 99:99:99  Busy Caller off-line")
    board.put_log(1, b"".join(line + b"\r\n" for line in lines))
    board.cfg(last_node=2, game15="BBS15S", game7="BBS7S",
              extra_lines=["[TYPE_15_GAMES]", "1E39=Huge", "-5=Negative", "",
                           "[TYPE_7_GAMES]", "X=Y", "Z=W"])


def ctrl_z_in_middle(board, programs):
    data = harness.read(board.log(1))
    middle = len(data) // 2
    board.put_log(1, data[:middle] + b"\x1a" + data[middle:])


def log_is_directory(board, programs):
    os.remove(board.log(2))
    os.mkdir(board.log(2))


def config_ra(data):
    def setup(board, programs):
        harness.write(os.path.join(board.ra, "CONFIG.RA"), data)
    return setup


def nodes_255(board, programs):
    # The generator makes up to 99 nodes: its 85 logs stand for nodes 86 to 255 as well.
    for k in range(1, 86):
        for copy in (k + 85, k + 170):
            shutil.copyfile(board.log(k), board.log(copy))


def last_node_255(board, programs):
    board.cfg(last_node=255)


def check_255_not_created(board, result):
    for k in (3, 255):
        if os.path.lexists(board.log(k)):
            raise AssertionError(f"RA{k}.LOG was created")


def garbage_cfg(board, programs):
    harness.write(os.path.join(board.run, "logtaly.cfg"), random.Random(2).randbytes(64 * 1024))


def no_cfg(board, programs):
    os.remove(os.path.join(board.run, "logtaly.cfg"))


def busy(board, programs):
    # Another run holds the directory for as long as the case runs.
    if programs.wine:
        board.holder = harness.hold(programs, "lock", board.run)
        return
    board.lock = os.open(board.run, os.O_RDONLY)
    fcntl.flock(board.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)


def log_held_open(board, programs):
    # A node keeps its log open without delete sharing: Windows refuses to replace it.
    board.holder = harness.hold(programs, "open", board.log(2))


def check_held_log_kept(board, result):
    if harness.read(board.log(2)) != board.original["RA2.LOG"]:
        raise AssertionError("RA2.LOG changed although the node held it open")
    if harness.read(board.log(1)) == board.original["RA1.LOG"]:
        raise AssertionError("RA1.LOG was not trimmed")


def check_untouched(board, result):
    stopped(board, result)
    for name in ("logtaly.log", "chatrqst.rpt", "cdchk.zzz", "LOGTALY.ANS"):
        if os.path.exists(os.path.join(board.run, name)):
            raise AssertionError(f"{name} was written while another run held the directory")


def menus(files):
    def setup(board, programs):
        directory = os.path.join(board.ra, "MENUS")
        os.makedirs(directory, exist_ok=True)
        for name, data in files.items():
            harness.write(os.path.join(directory, name), data)
        harness.write(os.path.join(board.ra, "BBS.BAT"), b"IF ERRORLEVEL 34 GOTO LORD\r\n")
        os.remove(os.path.join(board.run, "logtaly.cfg"))
    return setup


def menu_record(kind, data):
    record = bytearray(464)
    record[0] = kind
    record[276] = len(data)
    record[277:277 + len(data)] = data
    return bytes(record)


def check_menus(board, result):
    cfg = harness.read(os.path.join(board.run, "LOGTALY.CFG"))
    if not cfg.endswith(b"[Type_7_Games]\r\nDOOR.BAT=\r\n\r\n"):
        raise AssertionError(f"LOGTALY.CFG's Type 7 section is not the one entry of SHORT.MNU: {cfg[-200:]!r}")
    listing = harness.read(os.path.join(board.run, "type7.mns"))
    if listing != b"SHORT.MNU     DOOR.BAT\r\n":
        raise AssertionError(f"type7.mns is {listing!r}")


# A menu file's first record: its prompt, never a door.
PROMPT_RECORD = menu_record(7, b" /BS=0")

SETUP_ANSWERS = [b""] * 9 + [b"C:\\RA\\BBS.BAT", b"y", b"y"]

NUL_RECORD = bytes(1491)
GOOD_RECORD = harness.config_ra_bytes("C:\\RA\\RA*N.LOG")

INPUT_CASES = [
    ("random bytes as node logs", random_logs, {"status": {0, 2}}),
    ("a program as a node log", binary_log, {"status": {0, 2}}),
    ("a single 200 MB line without CR", long_line, {"status": {0}, "check": check_long_line, "timeout": 300}),
    ("lines of only CR", only_cr, {"status": {0}, "check": log_is(2, lambda b: b"")}),
    # No CR: a board on Unix wrote it; this reader would take it for one long line.
    ("lines of only LF", only_lf,
     {"status": {2}, "err": [b"RA2.LOG has Unix line ends; left as it was"],
      "check": log_is(2, lambda b: b.original["RA2.LOG"])}),
    ("a log with Unix line ends", lf_only_log,
     {"status": {2}, "err": [b"LOGTALY: RA2.LOG has Unix line ends; left as it was"],
      "check": log_is(2, lambda b: b.original["RA2.LOG"])}),
    ("a log without date lines", undated_log,
     {"status": {2}, "err": [b"LOGTALY: RA2.LOG holds no Compact date lines; left as it was"],
      "check": log_is(2, lambda b: b.original["RA2.LOG"])}),
    ("a log with LF line ends", lf_line_ends, {"status": {0, 2}}),
    ("huge numbers in log fields and door keys", huge_numbers, {"status": {0}}),
    ("day separators too short for a date", short_day_separators, {"status": {0}}),
    ("a byte 26 with lines after it", ctrl_z_in_middle,
     {"status": {2}, "err": [b"RA1.LOG"], "check": log_is(1, lambda b: b.original["RA1.LOG"])}),
    ("a node log that is a directory", log_is_directory,
     {"status": {2}, "err": [b"can't read RA2.LOG: not a regular file"]}),
    ("a node log that is a directory, counted", log_is_directory,
     {"status": {2}, "config_ra": True, "err": [b"can't read C:\\RA\\RA2.LOG: not a regular file"]}),
    ("NUL-filled CONFIG.RA", config_ra(NUL_RECORD),
     {"status": {1}, "out": [CONFIG_RA_MESSAGE], "config_ra": True, "check": stopped}),
    ("truncated CONFIG.RA", config_ra(GOOD_RECORD[:1420]),
     {"status": {1}, "out": [CONFIG_RA_MESSAGE], "config_ra": True, "check": stopped}),
    ("empty CONFIG.RA", config_ra(b""),
     {"status": {1}, "out": [CONFIG_RA_MESSAGE], "config_ra": True, "check": stopped}),
    ("CONFIG.RA length byte beyond its field", config_ra(harness.config_ra_bytes("C:\\RA\\RA*N.LOG", log_length=255)),
     {"status": {0, 1}, "config_ra": True}),
    days_case("1E30", runs=True),
    days_case("1", runs=True),
    days_case("3.4028235E+38", runs=True),
    days_case("0", runs=False),
    days_case("-5", runs=False),
    days_case("abc", runs=False),
    days_case("1E39", runs=False),
    days_case("3.4028236E+38", runs=False),
    last_node_case("0"),
    last_node_case("-5"),
    last_node_case("abc"),
    last_node_case("2.5"),
    last_node_case("256"),
    last_node_case("1E30"),
    last_node_case("1E39"),
    ("LAST_NODE 255", last_node_255,
     {"status": {2}, "err": [b"LOGTALY: can't find node 255's log RA255.LOG ("],
      "check": check_255_not_created}),
    ("255 nodes counted through CONFIG.RA", nodes_255, {"status": {0}, "config_ra": True, "nodes": 85,
                                                         "megabytes": 1}),
    ("random bytes as logtaly.cfg", garbage_cfg, {"status": {1}, "out": [b"Can't run!  "]}),
    ("no logtaly.cfg and no answers", no_cfg, {"status": {1}}),
    ("another run holds the directory", busy, {"status": {1}, "out_or_err": [BUSY_MESSAGE],
                                               "check": check_untouched}),
    ("menu files of 0 bytes, a prompt alone, a prompt and 463 bytes",
     menus({"EMPTY.MNU": b"", "PROMPT.MNU": PROMPT_RECORD,
            "SHORT.MNU": PROMPT_RECORD + menu_record(7, b"DOOR.BAT")[:463]}),
     {"status": {0}, "program": "logtset", "answers": SETUP_ANSWERS, "config_ra": True, "check": check_menus}),
]


# Cases of the Windows programs only.
WINDOWS_CASES = [
    ("a node holds its log open", log_held_open,
     {"status": {2}, "err": [b"can't write RA2.TMP"], "check": check_held_log_kept}),
]


# Permission cases: the board belongs to the unprivileged user who runs the program.
def unreadable_log(board, programs):
    os.chmod(board.log(2), 0)


def unreadable_config_ra(board, programs):
    os.chmod(os.path.join(board.ra, "CONFIG.RA"), 0)


def read_only_reports(board, programs):
    directory = os.path.join(board.run, "TXTFILES")
    os.mkdir(directory)
    for name in REPORTS:
        harness.write(os.path.join(directory, name), b"an earlier report\r\n")
    board.cfg(last_node=2, output="TXTFILES\\LOGTALY", graph="TXTFILES\\BBSGRAPH")
    board.read_only = [directory]


def check_reports_kept(board, result):
    for name in REPORTS:
        if harness.read(os.path.join(board.run, "TXTFILES", name)) != b"an earlier report\r\n":
            raise AssertionError(f"{name} in the read-only report directory changed")
        if name.encode() not in result.stderr:
            raise AssertionError(f"no warning names {name}")
    for k in (1, 2):
        if harness.read(board.log(k)) == board.original[f"RA{k}.LOG"]:
            raise AssertionError(f"RA{k}.LOG was not trimmed")


def read_only_log_directory(board, programs):
    board.read_only = [board.ra]


def read_only_run_directory(board, programs):
    board.read_only = [board.run]


def kept_mode(board, programs):
    os.chmod(board.log(1), 0o640)
    os.chmod(board.log(2), 0o604)


def check_kept_mode(board, result):
    for k, mode in ((1, 0o640), (2, 0o604)):
        got = stat.S_IMODE(os.stat(board.log(k)).st_mode)
        if got != mode:
            raise AssertionError(f"RA{k}.LOG has mode {got:o} after trimming, want {mode:o}")
        if harness.read(board.log(k)) == board.original[f"RA{k}.LOG"]:
            raise AssertionError(f"RA{k}.LOG was not trimmed")


# Each log's mode, owner and group (None: the unprivileged user's own), and whether that
# user may write it by the bits of the class it falls in (owner, group or other), which
# alone decide: the directory would let it replace any of them.
READ_ONLY_LOGS = {1: (0o464, None, None, False), 2: (0o646, 0, NOBODY, False),
                  3: (0o664, 0, 0, False), 4: (0o446, 0, 0, True)}


def read_only_logs(board, programs):
    board.owners = {}
    for k, (mode, owner, group, _) in READ_ONLY_LOGS.items():
        os.chmod(board.log(k), mode)
        if owner is not None:
            board.owners[board.log(k)] = (owner, group)


def check_read_only_logs(board, result):
    for k, (mode, _, _, writable) in READ_ONLY_LOGS.items():
        if (harness.read(board.log(k)) == board.original[f"RA{k}.LOG"]) == writable:
            raise AssertionError(f"RA{k}.LOG was {'not ' if writable else ''}trimmed")
        warned = f"LOGTALY: RA{k}.LOG is read-only; left as it was".encode() in result.stderr
        if warned == writable:
            raise AssertionError(f"RA{k}.LOG: {'a' if warned else 'no'} read-only warning")


def logs_unchanged(board, result):
    for name, data in board.original.items():
        if harness.read(os.path.join(board.logs, name)) != data:
            raise AssertionError(f"{name} changed although its trimmed copy could not be written")


def setup_read_only_run(board, programs):
    os.remove(os.path.join(board.run, "logtaly.cfg"))
    harness.write(os.path.join(board.run, "LOGTALY.CFG"), b"; the operator's own\r\n")
    board.read_only = [board.run]


def check_cfg_kept(board, result):
    if harness.read(os.path.join(board.run, "LOGTALY.CFG")) != b"; the operator's own\r\n":
        raise AssertionError("LOGTALY.CFG changed")


PERMISSION_CASES = [
    ("an unreadable node log", unreadable_log,
     {"status": {2}, "err": [b"can't read RA2.LOG"]}),
    ("an unreadable CONFIG.RA", unreadable_config_ra,
     {"status": {1}, "out": [CONFIG_RA_MESSAGE], "config_ra": True, "check": stopped}),
    ("a read-only report directory", read_only_reports,
     {"status": {2}, "err": [b"can't write"], "check": check_reports_kept}),
    ("a read-only log directory", read_only_log_directory,
     {"status": {2}, "err": [b"RA1.TMP", b"RA2.TMP"], "config_ra": True, "check": logs_unchanged}),
    ("a read-only run directory", read_only_run_directory,
     {"status": {2}, "err": [b"can't write"], "config_ra": True}),
    ("the modes of the logs are kept", kept_mode, {"status": {0}, "check": check_kept_mode}),
    ("read-only logs are left as they were", read_only_logs,
     {"status": {2}, "nodes": 4, "check": check_read_only_logs, "owners": True}),
    ("logtset in a read-only directory", setup_read_only_run,
     {"status": {1}, "err": [b"Can't write LOGTALY.CFG: "], "program": "logtset", "answers": SETUP_ANSWERS,
      "config_ra": True, "check": check_cfg_kept}),
]


def drop_privileges():
    """The command prefix that runs a program as the unprivileged user, [] when this
    process already is one, or None when privileges cannot be dropped."""
    if os.geteuid() != 0:
        return []
    prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
    try:
        probe = subprocess.run(prefix + ["true"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError:
        return None
    return prefix if probe.returncode == 0 else None


def give_to(path, uid):
    for root, dirs, files in os.walk(path):
        os.chown(root, uid, uid)
        for name in files + dirs:
            os.lchown(os.path.join(root, name), uid, uid)


def reachable_copies(programs, work):
    """The programs copied, side by side, where the unprivileged user can run them: the
    build directory may lie where that user cannot reach (under /root, say)."""
    directory = os.path.join(work, "programs")
    os.mkdir(directory)
    os.chmod(directory, 0o755)
    copies = copy.copy(programs)
    for name in ("logtaly", "logtset"):
        path = os.path.join(directory, name)
        shutil.copyfile(getattr(programs, name), path)
        os.chmod(path, 0o755)
        setattr(copies, name, path)
    return copies


def run_case(programs, work, case, prefix):
    name, setup, options = case
    case_dir = os.path.join(work, name.replace(" ", "_").replace("/", "_"))
    board = Board(programs, case_dir, through_config=options.get("config_ra", False),
                  nodes=options.get("nodes", 2), megabytes=options.get("megabytes", 0.3))
    board.read_only = []
    board.snapshot()
    setup(board, programs)
    board.snapshot()
    if prefix:
        give_to(case_dir, NOBODY)
        for path, (owner, group) in getattr(board, "owners", {}).items():
            os.chown(path, owner, group)
    for directory in board.read_only:
        os.chmod(directory, 0o555)

    program = programs.logtaly if options.get("program", "logtaly") == "logtaly" else programs.logtset
    stdin = b"".join(a + b"\n" for a in options.get("answers", []))
    env = board.env(programs, options.get("fixed_clock", True))
    command = [program]
    if prefix:
        # The clock library is loaded into the program only, not into setpriv as root.
        moved = [f"{key}={env.pop(key)}" for key in ("LD_PRELOAD", "FAKETIME") if key in env]
        if env.pop("FAKETIME_SHARED", None):
            # The root holder's segment is not the unprivileged user's to open.
            moved.append(f"FAKETIME_SHARED={harness.shared_clock(prefix)}")
        command = prefix + ["env"] + moved + [program]
    try:
        result = harness.run(command, board.run, env,
                             timeout=options.get("timeout", 60), stdin_bytes=stdin)
    finally:
        for directory in board.read_only:
            os.chmod(directory, 0o755)
        if getattr(board, "lock", None) is not None:
            os.close(board.lock)
        if getattr(board, "holder", None) is not None:
            harness.release(board.holder)

    problem = harness.crashed(result)
    if problem:
        raise AssertionError(problem)
    if result.returncode not in options["status"]:
        raise AssertionError(f"exit status {result.returncode}, want {sorted(options['status'])}\n"
                             f"stdout: {result.stdout[-1500:]!r}\nstderr: {result.stderr[-1500:]!r}")
    for text in options.get("out", []):
        if text not in result.stdout:
            raise AssertionError(f"standard output lacks {text!r}: {result.stdout[-1500:]!r}")
    for text in options.get("err", []):
        if text not in result.stderr:
            raise AssertionError(f"standard error lacks {text!r}: {result.stderr[-1500:]!r}")
    for text in options.get("out_or_err", []):
        if text not in result.stdout and text not in result.stderr:
            raise AssertionError(f"neither output has {text!r}")
    # No node log ends as anything but itself or a trimmed copy of its own lines.
    for log_name, data in board.original.items():
        path = os.path.join(board.logs, log_name)
        if data is None or not os.path.isfile(path):
            continue
        if not os.access(path, os.R_OK):
            os.chmod(path, 0o644)
        got = harness.read(path)
        if got != data and not harness.is_trimmed_from(got, data):
            raise AssertionError(f"{log_name} holds lines that were not in it ({len(got)} bytes)")
    left = [path for path in harness.files_named(case_dir, ".TMP")
            if os.path.basename(path).upper().startswith("RA")]
    if left:
        raise AssertionError(f"trimmed copies left behind: {left}")
    if "check" in options:
        options["check"](board, result)


def main():
    programs, rest = harness.parse_args(sys.argv)
    group = rest[0] if rest else "input"
    programs.require(programs.logtaly, programs.logtset, programs.make_board)
    if group == "input":
        cases, prefix = INPUT_CASES, []
        if programs.wine:
            cases = cases + WINDOWS_CASES
    elif group == "permission" and programs.wine:
        print("skipped: Windows programs cannot be run as another user here (no setpriv), "
              "and Wine keeps no POSIX modes")
        return harness.SKIP
    elif group == "permission":
        cases, prefix = PERMISSION_CASES, drop_privileges()
        if prefix is None:
            print("skipped: cannot run the programs as an unprivileged user")
            return harness.SKIP
    else:
        sys.exit(f"unknown group {group}")
    only = [word for word in rest[1:]]
    work = harness.new_work_dir(f"bad-{group}")
    failures = []
    try:
        if prefix:
            programs = reachable_copies(programs, work)
        for case in cases:
            if only and not any(word in case[0] for word in only):
                continue
            if case[2].get("owners") and not prefix:
                print(f"skip  {case[0]}: only root can give the logs to other owners")
                continue
            try:
                run_case(programs, work, case, prefix)
                print(f"ok    {case[0]}")
            except AssertionError as e:
                failures.append(case[0])
                print(f"FAIL  {case[0]}: {e}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} of {len(cases)} cases failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
