#!/usr/bin/env python3
# The web page and the JSON document, from whole runs.
#
#   page        the sample board's page rendered in headless Chromium: each report's text in
#               the DOM is its .ANS file as an 80-column ANSI screen shows it, line for line
#               (and holds every line of its .ASC file), and the page fetches nothing
#   screenshot  the page at 1024 and at 390 pixels wide: nothing is cut off or wider than
#               the window, and the screenshots show the reports' colours
#   json        the JSON document on generated boards against the reports' own figures:
#               the totals, each node's calls and minutes, each door's uses, the chat
#               requests
#
# usage: web_test.py --build DIR [--sanitized] [--wine WINE_RUN --tools DIR] page|screenshot|json
# The browser cases are skipped when Chromium is missing (CI installs it: tools/install_deps).
import html.parser
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

import harness
import windows_identity_test

SOURCE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "examples", "board")

# CP437's glyphs of the control bytes, as the PC screen shows them (0 as a blank).
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(byte):
    if byte < 32:
        return LOW_GLYPHS[byte]
    if byte == 127:
        return "⌂"
    return bytes([byte]).decode("cp437")


def screen_lines(ans):
    """The rows an 80-column ANSI terminal shows for `ans`, each 80 characters, down to the
    last row written on: the reports use SGR, clear screen and cursor forward and back."""
    rows, row, col, last = {}, 0, 0, -1
    i = 0
    while i < len(ans):
        b = ans[i]
        i += 1
        if b == 0x1B and i < len(ans) and ans[i] == ord("["):
            m = re.compile(rb"([0-9;?]*)([@-~])").match(ans, i + 1)
            i = m.end()
            params, final = m.group(1).decode(), m.group(2)
            n = int(params.split(";")[0] or "1") if not params.startswith("?") else 0
            if final == b"J" and params == "2":
                rows, row, col, last = {}, 0, 0, -1
            elif final == b"C":
                col = min(col + max(n, 1), 79)
            elif final == b"D":
                col = max(min(col, 79) - max(n, 1), 0)
        elif b == 0x0D:
            col = 0
        elif b == 0x0A:
            row += 1
        else:
            if col >= 80:
                col, row = 0, row + 1
            rows.setdefault(row, [" "] * 80)[col] = glyph(b)
            last = max(last, row)
            col += 1
    return ["".join(rows.get(r, [" "] * 80)) for r in range(last + 1)]


def plain_lines(asc):
    return [glyph_text(line) for line in asc.split(b"\r\n")[:-1]]


def glyph_text(data):
    return "".join(glyph(b) for b in data)


def words(line):
    """The words and numbers of a line, which both files of a report share: the coloured
    file alone draws shadows and marks, its columns may stand a blank apart, and one
    heading differs in case."""
    return re.findall(r"[0-9a-z:%.+-]+", line.casefold())


class PageReader(html.parser.HTMLParser):
    """The screens' texts, and every tag and attribute that could fetch something."""

    FETCHING_TAGS = {"script", "link", "img", "iframe", "object", "embed", "audio", "video",
                     "source", "image", "use", "input", "frame"}
    FETCHING_ATTRIBUTES = {"src", "href", "srcset", "action", "poster", "data", "xlink:href",
                           "background"}

    def __init__(self):
        super().__init__()
        self.screens, self.fetching, self.styles = [], [], []
        self.in_pre = self.in_style = False

    def handle_starttag(self, tag, attrs):
        if tag in self.FETCHING_TAGS:
            self.fetching.append(tag)
        self.fetching += [f"{tag} {name}" for name, _ in attrs if name in self.FETCHING_ATTRIBUTES]
        self.fetching += [f"{tag} style" for name, value in attrs if name == "style" and "url(" in value]
        if tag == "pre" and ("class", "screen") in attrs:
            self.in_pre = True
            self.screens.append("")
        self.in_style = tag == "style"

    def handle_endtag(self, tag):
        if tag == "pre":
            self.in_pre = False
        if tag == "style":
            self.in_style = False

    def handle_data(self, data):
        if self.in_pre:
            self.screens[-1] += data
        if self.in_style:
            self.styles.append(data)


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    print("skipped: Chromium is missing (tools/install_deps --tests installs it)")
    sys.exit(harness.SKIP)


def browse(browser, work, url, *flags):
    profile = os.path.join(work, "profile")
    args = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--disable-extensions", "--user-data-dir=" + profile, "--virtual-time-budget=3000",
            *flags, url]
    env = dict(os.environ, HOME=work)
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, env=env)
    if result.returncode != 0:
        raise AssertionError(f"chromium failed ({result.returncode}):\n{result.stderr.decode()[-3000:]}")
    return result.stdout


def sample_run(programs, work):
    """The sample board, run once; the directory its reports are in."""
    drive = os.path.join(work, "c")
    windows_identity_test.build_sample_board(programs, SOURCE, drive)
    board = os.path.join(drive, "RA")
    env = harness.program_env(programs, extra={"LOGTALY_DRIVE_C": drive})
    result = harness.run([programs.logtaly], board, env)
    assert result.returncode == 0, f"the run ended {result.returncode}:\n{result.stderr.decode()}"
    return os.path.join(board, "TXTFILES")


def test_page(programs, work):
    browser = chromium()
    reports = sample_run(programs, work)
    page = os.path.join(reports, "LOGTALY.HTM")
    raw = harness.read(page)
    raw.decode("utf-8")  # the page is UTF-8 throughout
    dom = browse(browser, work, "file://" + page, "--dump-dom").decode("utf-8")
    reader = PageReader()
    reader.feed(dom)
    assert "<title>The Sample Board: BBS activity</title>" in dom, "the board's name is not the title"
    assert not reader.fetching, f"the page would fetch something: {reader.fetching}"
    assert not any("url(" in s or "@import" in s for s in reader.styles), "the style fetches something"
    names = ["LOGTALY", "BBSGRAPH", "BBS15S", "BBS7S"]
    assert len(reader.screens) == len(names), f"{len(reader.screens)} screens on the page"
    for name, screen in zip(names, reader.screens):
        shown = screen.split("\n")
        assert shown[-1] == "", f"{name}: the screen does not end with a line end"
        shown = shown[:-1]
        want = screen_lines(harness.read(os.path.join(reports, name + ".ANS")))
        assert len(shown) == len(want), f"{name}: {len(shown)} lines on the page, {len(want)} on the screen"
        for number, (got, line) in enumerate(zip(shown, want), 1):
            assert got == line, f"{name} line {number}:\n  page   {got!r}\n  screen {line!r}"
        # The plain file's every line stands on the page, in order: the same figures.
        plain = [words(line) for line in plain_lines(harness.read(os.path.join(reports, name + ".ASC")))]
        page_lines = [words(line) for line in shown]
        at = 0
        for line in plain:
            while at < len(page_lines) and page_lines[at] != line:
                at += 1
            assert at < len(page_lines), f"{name}: the .ASC line {line!r} is not on the page in its order"
            at += 1
    # What the browser fetched: nothing but the page.
    measured = measure(browser, work, page, 1024)
    assert measured["resources"] == 0, f"the page fetched {measured['resources']} resources"


# Headless Chromium keeps a window at least 500 pixels wide: the page is shown in a frame
# of the width tested, and a script of the frame's parent writes what the browser laid out
# into the DOM it dumps (the page itself has no script).
FRAME = """<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body style="margin:0;background:#ff00ff">
<iframe id="page" style="display:block;border:0;width:{width}px;height:{height}px" srcdoc="{page}"></iframe>
<script>
document.getElementById("page").addEventListener("load", function () {{
  var w = this.contentWindow, d = this.contentDocument;
  var r = {{width: w.innerWidth, page: d.documentElement.scrollWidth,
           resources: w.performance.getEntriesByType("resource").length, blocks: []}};
  d.querySelectorAll("pre.screen, svg.chart, h1, p").forEach(function (e) {{
    var b = e.getBoundingClientRect();
    r.blocks.push({{tag: e.tagName, left: b.left, right: b.right, scroll: e.scrollWidth,
                   client: e.clientWidth, font: parseFloat(w.getComputedStyle(e).fontSize)}});
  }});
  var out = document.createElement("output");
  out.id = "measured";
  out.style.display = "none";
  out.textContent = JSON.stringify(r);
  document.body.appendChild(out);
}});
</script>
</body></html>
"""

SHOT_HEIGHT = 1400


def framed(work, page, width):
    path = os.path.join(work, f"frame-{width}.htm")
    text = harness.read(page).decode("utf-8")
    harness.write(path, FRAME.format(width=width, height=SHOT_HEIGHT,
                                     page=html.escape(text, quote=True)).encode("utf-8"))
    return path


def measure(browser, work, page, width):
    dom = browse(browser, work, "file://" + framed(work, page, width), "--dump-dom",
                 f"--window-size={max(width, 500)},{SHOT_HEIGHT}", "--hide-scrollbars").decode("utf-8")
    m = re.search(r'<output id="measured"[^>]*>(.*?)</output>', dom, re.S)
    assert m, f"the measuring script did not run at {width} px"
    return json.loads(html.unescape(m.group(1)))


def png_pixels(data):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG without interlace."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    assert depth == 8 and colour in (2, 6) and interlace == 0, f"PNG form {depth}/{colour}/{interlace}"
    step = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up, corner = previous[x], previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
        previous = line
    return width, height, rows


def test_screenshot(programs, work):
    browser = chromium()
    page = os.path.join(sample_run(programs, work), "LOGTALY.HTM")
    for width in (1024, 390):
        m = measure(browser, work, page, width)
        assert m["width"] == width, f"the window is {m['width']} px wide, not {width}"
        assert m["page"] <= width, f"at {width} px the page is {m['page']} px wide"
        screens = [b for b in m["blocks"] if b["tag"] == "PRE"]
        assert len(screens) == 4, f"at {width} px: {len(screens)} screens"
        for block in m["blocks"]:
            assert block["left"] >= 0 and block["right"] <= width, f"at {width} px, cut off: {block}"
            assert block["scroll"] <= block["client"], f"at {width} px, clipped inside: {block}"
        # The 80 columns shrink to a phone's width, and stay at their full size on a desk.
        font = screens[0]["font"]
        assert (font == 16) if width == 1024 else (6 <= font < 16), f"at {width} px the font is {font} px"
        shot = os.path.join(work, f"page-{width}.png")
        browse(browser, work, "file://" + framed(work, page, width), f"--screenshot={shot}",
               f"--window-size={max(width, 500)},{SHOT_HEIGHT}", "--hide-scrollbars")
        got_width, height, rows = png_pixels(harness.read(shot))
        assert (got_width, height) == (max(width, 500), SHOT_HEIGHT), f"screenshot {got_width}x{height}"
        rows = [row[:width] for row in rows]  # the frame's part
        colours = {pixel for row in rows for pixel in row}
        for name, colour in (("blue", (0, 0, 170)), ("cyan", (0, 170, 170)), ("yellow", (255, 255, 85))):
            assert colour in colours, f"at {width} px the screenshot shows no {name}"
        # The page's own background all down the right edge: no screen runs into it.
        edge = {row[-1] for row in rows} | {row[-4] for row in rows}
        assert edge == {(0x1C, 0x1C, 0x1C)}, f"at {width} px something reaches the right edge: {edge}"


def asc_activity(path):
    """Node and ALL rows of an activity table's plain file: [name, minutes, calls]."""
    rows = []
    for line in plain_lines(harness.read(path)):
        cells = [c.strip() for c in line.strip().strip("║").split("│")]
        if len(cells) == 9 and (cells[0].isdigit() or cells[0] == "ALL"):
            time = cells[1]
            minutes = int(time.split(":")[0]) * 60 + int(time.split(":")[1]) if ":" in time else int(time)
            rows.append([cells[0], minutes, int(cells[2])])
    return rows


def asc_games(path):
    """Name and times played of each row of a games table's plain file."""
    found = {}
    for line in plain_lines(harness.read(path)):
        cells = [c.strip() for c in line.strip().strip("║").split("│")]
        if len(cells) == 3 and cells[2].isdigit():
            found[cells[0]] = int(cells[2])
    return found


def test_json(programs, work):
    doors15 = ["60=Word Puzzle", "50=Chess by Mail", "41=Barons and Kingdoms", "40=Star Traders",
               "35=Trivia Tower", "34=Dragon Hollow"]
    doors7 = ["C:\\DOORS\\CASINO.BAT *N=Lucky Casino", "C:\\DOORS\\HANGMAN.BAT *N=Hangman",
              "C:\\DOORS\\ONELINER.BAT *N=One-Liners", "C:\\DOORS\\ATLAS.BAT *N=World Atlas"]
    boards = [(4, 0.5, 7, "compact", "30"), (1, 0.2, 11, "expanded", "10"), (7, 0.6, 5, "compact", "45")]
    for nodes, megabytes, seed, style, days in boards:
        name = f"{nodes} nodes, seed {seed}"
        run = os.path.join(work, f"board-{seed}")
        os.makedirs(run)
        harness.make_board(programs, run, nodes=nodes, megabytes=megabytes, seed=seed, style=style)
        harness.write_cfg(run, last_node=nodes, days=days, game15="G15", game7="G7",
                          extra_lines=["Json_File=FIGURES", "Board_Name=Board " + str(seed),
                                       "[Type_15_Games]", *doors15, "", "[Type_7_Games]", *doors7, ""])
        result = harness.run([programs.logtaly], run, harness.program_env(programs))
        assert result.returncode == 0, f"{name}: the run ended {result.returncode}:\n{result.stderr.decode()}"
        doc = json.loads(harness.read(os.path.join(run, "FIGURES.JSN")).decode("utf-8"))
        assert doc["format"] == 1 and doc["board"]["nodes"] == nodes, f"{name}: {doc['board']}"
        assert doc["board"]["log_style"] == style and doc["window"]["days"] == int(days), f"{name}: {doc['window']}"
        assert doc["window"]["last_day"] == "2026-12-22" and not doc["window"]["today_counts"]
        table = asc_activity(os.path.join(run, "LOGTALY.ASC"))
        assert len(table) == nodes + 1, f"{name}: {len(table)} rows in the activity table"
        assert [n["node"] for n in doc["nodes"]] == list(range(1, nodes + 1)), f"{name}: nodes"
        for node, row in zip(doc["nodes"] + [doc["totals"]], table):
            # The ALL row shows whole hours only.
            minutes = node["minutes"] // 60 if row[0] == "ALL" else node["minutes"]
            assert [minutes, node["calls"]] == row[1:], f"{name}: {row[0]}: JSON {node}, table {row}"
        assert doc["totals"]["calls"] == sum(n["calls"] for n in doc["nodes"]), f"{name}: total calls"
        assert doc["totals"]["minutes"] == sum(n["minutes"] for n in doc["nodes"]), f"{name}: total minutes"
        assert table[-1][1] > 0 and doc["totals"]["downloads"] > 0, f"{name}: an empty board proves nothing"
        for kind, file in ((15, "G15.ASC"), (7, "G7.ASC")):
            shown = asc_games(os.path.join(run, file))
            entries = {d["name"]: d for d in doc["doors"] if d["type"] == kind}
            assert len(entries) == (6 if kind == 15 else 4), f"{name}: Type {kind} entries {entries}"
            assert shown, f"{name}: the Type {kind} table is empty"
            for game, uses in shown.items():
                assert entries[game]["uses"] == uses, f"{name}: {game}: JSON {entries[game]}, table {uses}"
        chat = harness.read(os.path.join(run, "chatrqst.rpt")).split(b"\r\n")
        requests = len([line for line in chat[2:] if line])
        assert doc["totals"]["chat_requests"] == requests == sum(n["chat_requests"] for n in doc["nodes"]), \
            f"{name}: {doc['totals']['chat_requests']} chat requests, {requests} in chatrqst.rpt"
        assert doc["warnings"] == [], f"{name}: warnings {doc['warnings']}"


def main():
    programs, rest = harness.parse_args(sys.argv)
    cases = {"page": test_page, "screenshot": test_screenshot, "json": test_json}
    if len(rest) != 1 or rest[0] not in cases:
        sys.exit("usage: web_test.py --build DIR page|screenshot|json")
    if programs.wine and rest[0] != "json":
        # The Windows programs write the same page (windows_identity); one browser run is enough.
        print("skipped: the page is checked in the Linux build")
        return harness.SKIP
    programs.require(programs.logtaly, programs.make_board)
    work = harness.new_work_dir("web")
    try:
        cases[rest[0]](programs, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"web {rest[0]}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
