# What the whole-program tests share: the built programs, boards on disk, runs of the
# programs under a fixed clock with a time limit, and the checks on node logs afterwards.
import atexit
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests

# The day every board is generated for and every run sees (a fixed clock, before 23:00,
# so today's calls are copied untallied).
TODAY = "12-22-2026"
FAKETIME = "2026-12-22 21:30:00"
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


# Time limits are multiplied by this (more under Wine, where every start costs more).
TIME_SCALE = 1


class Programs:
    """The built programs, found under a build directory. For a Windows build the
    programs under test run through `wine` (the build's wine-run), and the board tools
    come from a Linux build, `tools_dir`."""

    def __init__(self, build_dir, sanitized=False, wine=None, tools_dir=None):
        self.build_dir = os.path.abspath(build_dir)
        self.wine = os.path.abspath(wine) if wine else None
        tools = os.path.abspath(tools_dir) if tools_dir else self.build_dir
        if self.wine:
            self.logtaly = self.wine_program("logtaly")
            self.logtset = self.wine_program("logtset")
            self.hold_file = os.path.join(self.build_dir, "tests", "hold_file.exe")
        else:
            self.logtaly = os.path.join(self.build_dir, "logtaly")
            self.logtset = os.path.join(self.build_dir, "logtset")
        self.make_board = os.path.join(tools, "tools", "make_board")
        self.make_config_ra = os.path.join(tools, "tools", "make_config_ra")
        self.make_menu = os.path.join(tools, "tools", "make_menu")
        self.sanitized = sanitized

    def wine_program(self, name):
        """A command file that runs NAME.exe through Wine in its place (with exec, so that
        a signal to its process reaches the Windows program itself)."""
        directory = os.path.join(self.build_dir, "wine-programs")
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, name)
        text = f"#!/bin/sh\nexec '{self.wine}' '{os.path.join(self.build_dir, name)}.exe' \"$@\"\n"
        if not os.path.exists(path) or read(path) != text.encode():
            temporary = f"{path}.{os.getpid()}"
            write(temporary, text.encode())
            os.chmod(temporary, 0o755)
            os.replace(temporary, path)
        return path

    def windows_command(self, path, *args):
        """The command that runs a Windows program of the build under Wine."""
        return [self.wine, path] + list(args)

    def require(self, *paths):
        for path in paths:
            if not os.access(path, os.X_OK):
                sys.exit(f"missing program {path}: build every target first")


def parse_args(argv):
    """--build DIR [--sanitized] [--wine WINE_RUN --tools LINUX_BUILD_DIR], then the words
    a test takes."""
    global TIME_SCALE
    build, sanitized, rest = None, False, []
    wine = tools = None
    i = 1
    while i < len(argv):
        if argv[i] in ("--build", "--wine", "--tools"):
            if argv[i] == "--build":
                build = argv[i + 1]
            elif argv[i] == "--wine":
                wine = argv[i + 1]
            else:
                tools = argv[i + 1]
            i += 2
            continue
        if argv[i] == "--sanitized":
            sanitized = True
        else:
            rest.append(argv[i])
        i += 1
    if not build:
        sys.exit("usage: TEST --build BUILD_DIR [--sanitized] [--wine WINE_RUN --tools DIR] ...")
    if wine:
        TIME_SCALE = 3
        if not tools or not os.access(os.path.join(tools, "tools", "make_board"), os.X_OK):
            print(f"skipped: the board tools of a Linux build are missing ({tools}); "
                  "build one beside this build first")
            sys.exit(SKIP)
    return Programs(build, sanitized, wine, tools), rest


def new_work_dir(name):
    # Under /tmp, reachable by an unprivileged user; removed by the caller.
    path = tempfile.mkdtemp(prefix=f"logtaly-{name}-", dir="/tmp")
    os.chmod(path, 0o755)
    return path


# The clock library's shared memory, one segment per test process (and per user) for
# every run. A process under the library that finds none makes its own, named after its
# pid, and removes it only at a normal exit: one killed, or one that runs another
# program, leaves it behind, and a later process given the same pid then fails at its
# start. Runs that share a holder's segment make none.
_clock_holders = {}


def _segment_names(pid):
    return f"/faketime_sem_{pid}", f"/faketime_shm_{pid}"


def _remove_segment(pid):
    for name in (f"/dev/shm/sem.faketime_sem_{pid}", f"/dev/shm/faketime_shm_{pid}"):
        try:
            os.remove(name)
        except OSError:
            pass


def _release_clock_holders():
    for holder in _clock_holders.values():
        holder.kill()
        holder.wait()
        _remove_segment(holder.pid)
    _clock_holders.clear()


def shared_clock(prefix=()):
    """FAKETIME_SHARED naming a segment that a holder process, started under `prefix`
    (the user the runs run as), made for this test process. A holder whose pid has a
    segment left behind fails at its start; another is started then."""
    key = tuple(prefix)
    if key not in _clock_holders:
        for _ in range(50):
            # The file system's clock may lag a little; a segment left behind is older.
            started = time.time_ns() - 1_000_000_000
            holder = subprocess.Popen(list(prefix) + ["env", f"LD_PRELOAD={FAKETIME_LIBRARY}",
                                                      f"FAKETIME={FAKETIME}", "sleep", "86400"],
                                      env={"PATH": "/usr/bin:/bin"}, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            semaphore, segment = (f"/dev/shm/sem.faketime_sem_{holder.pid}",
                                  f"/dev/shm/faketime_shm_{holder.pid}")
            deadline = time.monotonic() + 10 * TIME_SCALE
            made = left_behind = False
            while not (made or left_behind) and holder.poll() is None and time.monotonic() < deadline:
                for name in (semaphore, segment):
                    try:
                        found = os.stat(name)
                    except FileNotFoundError:
                        continue
                    if found.st_ctime_ns < started:
                        left_behind = True
                    elif name == segment and found.st_size > 0:
                        made = True
                if not (made or left_behind):
                    time.sleep(0.002)
            time.sleep(0.01)
            if made and not left_behind and holder.poll() is None:
                if not _clock_holders:
                    atexit.register(_release_clock_holders)
                _clock_holders[key] = holder
                break
            holder.kill()
            holder.wait()
            # What that pid's segment was, no live process holds now.
            _remove_segment(holder.pid)
        else:
            raise AssertionError("the clock library's shared memory could not be made")
    return " ".join(_segment_names(_clock_holders[key].pid))


def program_env(programs, fixed_clock=True, extra=None):
    env = {
        "PATH": "/usr/bin:/bin",
        "LANG": "C",
        "TZ": "UTC",
        "TERM": "dumb",
        "RA": "C:\\RA",
    }
    if fixed_clock and os.path.exists(FAKETIME_LIBRARY):
        env["LD_PRELOAD"] = FAKETIME_LIBRARY
        env["FAKETIME"] = FAKETIME
        env["FAKETIME_SHARED"] = shared_clock()
    if programs.sanitized:
        # The clock library is loaded before the sanitizer runtime; the allocator must not
        # read the clock while it holds its lock, or the clock library's first call
        # (which allocates) deadlocks.
        env["ASAN_OPTIONS"] = ("verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1:"
                               "detect_leaks=1:abort_on_error=0")
        env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
    if extra:
        env.update(extra)
    return env


def run(args, cwd, env, timeout=60, stdin_bytes=None, preexec=None):
    """Runs a program to its end; a hang past `timeout` seconds (scaled) is a failure."""
    timeout *= TIME_SCALE
    # Under a loaded machine Wine now and then fails to start a program, silently (its own
    # messages are switched off) and with status 1. The programs never end 1 without a
    # line that says why, so such a start is tried again, at most twice.
    through_wine = os.path.basename(os.path.dirname(str(args[0]))) == "wine-programs"
    for attempt in range(3):
        try:
            result = subprocess.run(args, cwd=cwd, env=env,
                                    input=stdin_bytes if stdin_bytes is not None else b"",
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout,
                                    preexec_fn=preexec)
        except subprocess.TimeoutExpired as e:
            raise AssertionError(f"{args[0]} did not end within {timeout} s (hang)") from e
        if not (through_wine and result.returncode == 1 and not result.stdout and not result.stderr):
            break
        print(f"{args[0]}: Wine ended a start silently with status 1; tried again", file=sys.stderr)
    return result


def crashed(result):
    """Why a finished run counts as a crash, or None."""
    if result.returncode < 0:
        return f"killed by signal {-result.returncode}"
    err = result.stderr.decode("latin-1")
    for mark in ("AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"):
        if mark in err:
            return f"sanitizer report: {mark}\n{err[-3000:]}"
    if result.returncode not in (0, 1, 2):
        return f"exit status {result.returncode}"
    return None


def make_board(programs, out, nodes=4, megabytes=1.0, seed=1, style="compact", extra=()):
    args = [programs.make_board, "--out", out, "--nodes", str(nodes), "--megabytes", str(megabytes),
            "--seed", str(seed), "--style", style, "--today", TODAY] + list(extra)
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise AssertionError(f"make_board failed: {result.stderr.decode()}")


def write_cfg(directory, last_node=None, days="30", overwrite="True", output="LOGTALY",
              graph="BBSGRAPH", game15=None, game7=None, extra_lines=()):
    lines = []
    if last_node is not None:
        lines.append(f"Last_Node={last_node}")
    lines += ["BBS_Type=RA2", f"Number_of_Days={days}", f"Overwrite={overwrite}",
              "Progress_Display=None", f"Output_Name={output}", f"Graph_File={graph}",
              "LOGTALY_Log_Mode=Summary"]
    if game15:
        lines.append(f"Game_File_15={game15}")
    if game7:
        lines.append(f"Game_File_7={game7}")
    lines += list(extra_lines)
    with open(os.path.join(directory, "logtaly.cfg"), "wb") as f:
        f.write(b"".join(line.encode("latin-1") + b"\r\n" for line in lines))


def config_ra_bytes(log_path, menu_directory="C:\\RA\\MENUS\\", size=1491, log_length=None):
    record = bytearray(size)
    def put(offset, text, length):
        data = text.encode("latin-1")
        if offset < size:
            record[offset] = len(data) if length is None else length
        for i, c in enumerate(data):
            if offset + 1 + i < size:
                record[offset + 1 + i] = c
    put(751, menu_directory, None)
    put(1410, log_path, log_length)
    return bytes(record)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def snapshot(root):
    """Every file under `root` by its path relative to it, with its bytes' digest."""
    files = {}
    for top, _, names in os.walk(root):
        for name in names:
            path = os.path.join(top, name)
            files[os.path.relpath(path, root)] = digest(path)
    return files


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 20)
            if not block:
                break
            h.update(block)
    return h.hexdigest()


def split_lines(data):
    """The reading rules: byte 26 ends the text, NULs are dropped, CR ends a line and
    swallows a LF right after it, a lone LF stays in its line."""
    end = data.find(b"\x1a")
    if end >= 0:
        data = data[:end]
    data = data.replace(b"\x00", b"")
    lines = []
    i = 0
    while i < len(data):
        cr = data.find(b"\r", i)
        if cr < 0:
            lines.append(data[i:])
            break
        lines.append(data[i:cr])
        i = cr + 1
        if i < len(data) and data[i:i + 1] == b"\n":
            i += 1
    return lines


def last_line_unended(data):
    """Whether nothing ends the last line: no CR after it, and no byte 26 anywhere."""
    if b"\x1a" in data:
        return False
    data = data.replace(b"\x00", b"")
    return bool(data) and not data.endswith(b"\r") and not data.endswith(b"\r\n")


def is_trimmed_from(trimmed, original):
    """The trimmed log holds only the original's lines, in their order, each CR LF ended
    but the original's last line when nothing ends it there."""
    if not trimmed:
        return True
    lines = split_lines(original)
    ended = trimmed.endswith(b"\r\n")
    parts = (trimmed[:-2] if ended else trimmed).split(b"\r\n")
    if not ended:
        if not last_line_unended(original) or parts[-1] != lines[-1]:
            return False
        # The lines before it come from those before it.
        parts.pop()
        lines.pop()
    next_line = 0
    for line in parts:
        while next_line < len(lines) and lines[next_line] != line:
            next_line += 1
        if next_line == len(lines):
            return False
        next_line += 1
    return True


def copy_board(source, target):
    if os.path.exists(target):
        shutil.rmtree(target)
    shutil.copytree(source, target, symlinks=True)


def files_named(directory, suffix):
    found = []
    for root, _, names in os.walk(directory):
        for name in names:
            if name.upper().endswith(suffix):
                found.append(os.path.join(root, name))
    return sorted(found)


def ignore_sigxfsz():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def hold(programs, how, path):
    """Under Wine: a Windows process (hold_file HOW PATH) holds `path` as another program
    on the board would, since locks and sharing hold only between Windows processes
    there. Returns the process; release() lets go."""
    holder = subprocess.Popen(programs.windows_command(programs.hold_file, how, path),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    said = holder.stdout.readline()
    if said.strip() != b"held":
        holder.kill()
        holder.communicate()
        raise AssertionError(f"hold_file could not hold {path}: {said!r}")
    return holder


def release(holder):
    holder.communicate()


def check_run(args):
    """Runs a tool that must succeed."""
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise AssertionError(f"{os.path.basename(args[0])} failed: {result.stderr.decode()}")
