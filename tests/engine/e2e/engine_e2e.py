#!/usr/bin/env python3
"""The session engine end to end: the development server, the customer agent under Mono on an Xvfb
screen, and an operator driving it through the server's operator API. Dialogs are answered the way
a person would: by looking at the screen and pressing keys or clicking (xdotool).

usage: engine_e2e.py SERVER_EXE AGENT_EXE WORK_DIR"""
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import time
import urllib.error

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e_support"))
from kv_e2e import Failure, OperatorApi, place_agent, start_dev_server, start_xvfb, wait_for  # noqa: E402

SCREEN_W, SCREEN_H = 1024, 768
GREEN = (25, 182, 122)          # the approve button of the consent page
DOWNLOADS = os.path.join("Downloads", "KAVELO 원격 받은파일")


def log(*parts):
    print("[e2e %6.1f]" % (time.monotonic() - START), *parts, flush=True)


START = time.monotonic()


class Operator(OperatorApi):
    def command(self, session, type_, payload=None, wait=20):
        queued = self.json("POST", "/sessions/%s/commands" % session, {"type": type_, "payload": payload or {}})
        cid = queued["command"]["id"]
        end = time.monotonic() + wait
        while time.monotonic() < end:
            got = self.json("GET", "/sessions/%s/commands/%s?wait=5000" % (session, cid))["command"]
            if got.get("result") is not None:
                return got["result"]
        raise Failure("no result for " + type_)


class Desktop:
    """Looks at the X screen and acts on it like a person: screenshots, clicks, keys."""

    def __init__(self, display, work):
        # xdotool compiles its name patterns in the locale: Hangul needs a UTF-8 one.
        self.env = dict(os.environ, DISPLAY=display, LC_ALL="C.UTF-8")
        self.work = work

    def run(self, *args, check=True):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30, check=check)

    def windows(self, name):
        # xdotool matches patterns against the legacy Latin-1 title, where Hangul is lost, so
        # compare the UTF-8 titles here.
        found = []
        for window in self.run("xdotool", "search", "--onlyvisible", "--name", "", check=False).stdout.split():
            if self.run("xdotool", "getwindowname", window, check=False).stdout.strip() == name:
                found.append(window)
        return found

    def all_windows(self):
        ids = self.run("xdotool", "search", "--onlyvisible", "--name", "", check=False).stdout.split()
        out = []
        for w in ids:
            out.append((w, self.run("xdotool", "getwindowname", w, check=False).stdout.strip()))
            out[-1] = out[-1] + (self.run("xprop", "-id", w, "_NET_WM_NAME", check=False).stdout.strip(),)
        return out

    def geometry(self, window):
        out = self.run("xdotool", "getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self, name):
        path = os.path.join(self.work, name + ".png")
        self.run("import", "-window", "root", path)
        return path

    def pixels(self):
        """The whole screen as (width, height, RGB bytes)."""
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                             capture_output=True, timeout=30, check=True).stdout
        # P6\nW H\n255\n
        fields = ppm.split(maxsplit=4)
        width, height = int(fields[1]), int(fields[2])
        return width, height, fields[4][-width * height * 3:]

    def find_colour(self, colour, box):
        """Centre of the pixels of exactly this colour inside box (x, y, w, h), or None."""
        width, height, data = self.pixels()
        x0, y0, w, h = box
        xs, ys = [], []
        r, g, b = colour
        for y in range(max(0, y0), min(height, y0 + h), 2):
            row = y * width * 3
            for x in range(max(0, x0), min(width, x0 + w), 2):
                i = row + 3 * x
                if data[i] == r and data[i + 1] == g and data[i + 2] == b:
                    xs.append(x)
                    ys.append(y)
        if len(xs) < 50:
            return None
        xs.sort()
        ys.sort()
        return xs[len(xs) // 2], ys[len(ys) // 2]

    def click(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y), "sleep", "0.2", "click", "1")

    def keys(self, window, *keys):
        self.run("xdotool", "windowactivate", "--sync", window, check=False)
        self.run("xdotool", "windowfocus", "--sync", window, check=False)
        for key in keys:
            self.run("xdotool", "key", "--clearmodifiers", key)
            time.sleep(0.15)

    def type_text(self, window, text):
        self.run("xdotool", "windowfocus", "--sync", window, check=False)
        self.run("xdotool", "type", "--delay", "20", text)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def start_processes(server_exe, agent_exe, work):
    xvfb, display = start_xvfb(SCREEN_W, SCREEN_H)
    log("Xvfb on", display)
    try:
        server, base, key = start_dev_server(server_exe, work, os.path.join(work, "server.log"))
    except Exception:
        xvfb.kill()
        raise
    log("server at", base)
    return [xvfb, server], display, base, key


def main(server_exe, agent_exe, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    home = os.path.join(work, "home")
    os.makedirs(home)
    procs, display, base, key = start_processes(server_exe, agent_exe, work)
    agent = None
    try:
        desk = Desktop(display, work)
        op = Operator(base, key)
        created = op.json("POST", "/sessions", {"operatorDisplayName": "김상담", "storeName": "카벨로 카페",
                                                "customerLabel": "1번 POS"})
        session = created["session"]["id"]
        code = created["accessCode"]

        # The agent runs from a folder of its own, beside a server-url.txt that names this server.
        agent_dir = os.path.join(work, "agent")
        agent_copy = place_agent(agent_exe, agent_dir, base)
        env = dict(desk.env, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), MONO_ENV_OPTIONS="")
        agent = subprocess.Popen(["mono", agent_copy, "--code", code],
                                 cwd=agent_dir, env=env, stdout=open(os.path.join(work, "agent.log"), "w"),
                                 stderr=subprocess.STDOUT)
        procs.append(agent)

        approve_consent(desk, op, session)
        check_frames(op, session)
        check_stream_profile(op, session)
        check_paused_refusal(op, session)
        check_operator_files(desk, op, session, home)
        check_customer_file(desk, op, session, work)
        log("all checks passed")
        return 0
    except Failure as failure:
        log("FAILED:", failure)
        try:
            for w in Desktop(display, work).all_windows():
                log("window", *w)
        except Exception as e:
            log("no window list", e)
        try:
            log("screenshot:", Desktop(display, work).screenshot("failure"))
        except Exception:
            pass
        for name in ("agent.log",):
            path = os.path.join(work, name)
            if os.path.exists(path):
                print("---- " + name + " (tail)\n" + open(path, errors="replace").read()[-4000:])
        return 1
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in reversed(procs):
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()


def approve_consent(desk, op, session):
    # The consent page shows once the agent has joined; its green button starts the session.
    wait_for("the join", lambda: op.json("GET", "/sessions/" + session)["session"]["status"] == "WAITING_CONSENT", 90, 0.5)
    def button():
        return desk.find_colour(GREEN, (0, 0, SCREEN_W, SCREEN_H))
    spot = wait_for("the consent page's start button", button, 30, 0.5)
    log("consent: clicking", spot)
    desk.click(*spot)
    wait_for("the session to be active", lambda: op.json("GET", "/sessions/" + session)["session"]["status"] == "ACTIVE", 30, 0.3)
    log("session active")


def check_frames(op, session):
    frames = []
    seq = 0
    end = time.monotonic() + 60
    while len(frames) < 12 and time.monotonic() < end:
        try:
            body, headers = op.call("GET", "/sessions/%s/frame?after=%d&wait=10000" % (session, seq))
        except urllib.error.HTTPError as error:
            if error.code == 404:
                time.sleep(0.3)
                continue
            raise
        seq = int(headers["X-KAVELO-Frame-Seq"])
        frames.append((seq, body, headers))
    if len(frames) < 4:
        raise Failure("only %d frames arrived" % len(frames))
    for seq, body, headers in frames:
        screen = tuple(int(headers["X-KAVELO-Screen-" + k]) for k in ("Left", "Top", "Width", "Height"))
        if screen != (0, 0, SCREEN_W, SCREEN_H):
            raise Failure("frame %d announces the screen %r" % (seq, screen))
        if not (body[:2] == b"\xff\xd8" and body[-2:] == b"\xff\xd9"):
            raise Failure("frame %d is not a JPEG" % seq)
    # The last frame decodes to the screen's own size (no scaling at SHARP profile 0).
    size = subprocess.run(["identify", "-format", "%m %w %h", "-"], input=frames[-1][1], capture_output=True,
                          timeout=30, check=True).stdout.decode()
    if size != "JPEG %d %d" % (SCREEN_W, SCREEN_H):
        raise Failure("the frame decodes as " + size)
    # A still screen: the same picture again, never sooner than 1.4 s after the one before.
    resent = 0
    for (s1, b1, h1), (s2, b2, h2) in zip(frames, frames[1:]):
        if s2 == s1 + 1 and b1 == b2:
            gap = parse_time(h2["X-KAVELO-Captured-At"]) - parse_time(h1["X-KAVELO-Captured-At"])
            if gap < 1.4:
                raise Failure("an unchanged frame came again after %.3f s" % gap)
            resent += 1
    if resent == 0:
        raise Failure("the still screen was never sent again")
    log("frames: %d, same picture re-sent %d times, each after >= 1.4 s" % (len(frames), resent))


def parse_time(text):
    # 2026-12-15T07:59:01.1234567Z
    import datetime
    main_part, fraction = text.rstrip("Z").split(".")
    stamp = datetime.datetime.strptime(main_part, "%Y-%m-%dT%H:%M:%S").replace(tzinfo=datetime.timezone.utc)
    return stamp.timestamp() + int(fraction) / 10 ** len(fraction)


def agent_report(op, session):
    return op.json("GET", "/sessions/" + session)["session"].get("agent") or {}


def check_stream_profile(op, session):
    # A slow pass on a loaded machine may move the profile on at once; the operator would simply
    # choose again, and so does this check.
    for attempt in range(3):
        result = op.command(session, "SET_STREAM_PROFILE", {"mode": "fast"})
        if result != {"ok": True, "message": "화질 모드 FAST"} and result.get("message") != "화질 모드 FAST":
            raise Failure("SET_STREAM_PROFILE gave %r" % result)
        end = time.monotonic() + 8
        while time.monotonic() < end:
            if agent_report(op, session).get("captureIntervalMs") == 215:
                log("heartbeat reports 215 ms after FAST")
                return
            time.sleep(0.2)
    raise Failure("the heartbeat never reported 215 ms, last report %r" % agent_report(op, session))


def check_paused_refusal(op, session):
    op.json("POST", "/sessions/%s/pause" % session, {"pause": True})
    # The agent learns the status from its next command poll or heartbeat.
    time.sleep(2.5)
    result = op.command(session, "MOUSE_MOVE", {"x": 0.5, "y": 0.5})
    if result.get("ok") is not False or result.get("message") != "고객이 제어를 일시중지했습니다.":
        raise Failure("a command while paused gave %r" % result)
    log("paused: refused with", result["message"])
    op.json("POST", "/sessions/%s/pause" % session, {"pause": False})
    wait_for("the resumed session", lambda: op.json("GET", "/sessions/" + session)["session"]["status"] == "ACTIVE", 10)
    time.sleep(2.5)


def answer_box(desk, title, keys, timeout=60):
    window = wait_for("the box " + title, lambda: (desk.windows(title) or [None])[0], timeout, 0.3)
    time.sleep(0.5)
    desk.keys(window, *keys)
    wait_for("the box to close", lambda: window not in desk.windows(title), 15, 0.2)


def check_operator_files(desk, op, session, home):
    folder = os.path.join(home, DOWNLOADS)
    content = ("매출 보고서 " * 2000).encode()
    for expected_name in ("report.pdf", "report (2).pdf"):
        offered = op.json("POST", "/sessions/%s/file-transfers?filename=report.pdf" % session, raw=content)
        tid = offered["transfer"]["id"]
        # The question's default is No: move to Yes as a person would, then press it.
        answer_box(desk, "KAVELO 원격 파일 받기", ["shift+Tab", "space"])
        path = os.path.join(folder, expected_name)
        wait_for(expected_name + " in the download folder", lambda: os.path.exists(path) and sha256(open(path, "rb").read()) == sha256(content), 60, 0.3)
        answer_box(desk, "KAVELO 원격 파일 수신", ["Return"])
        log("received", expected_name, "with the right digest (%s)" % tid)

    # Enter in the question answers its default button, No: nothing is fetched.
    offered = op.json("POST", "/sessions/%s/file-transfers?filename=unwanted.exe" % session, raw=b"MZ" + bytes(100))
    answer_box(desk, "KAVELO 원격 파일 받기", ["Return"])

    def status():
        for t in op.json("GET", "/sessions/%s/file-transfers" % session).get("fileTransfers", []):
            if t["id"] == offered["transfer"]["id"]:
                return t["status"]
    wait_for("the declined offer", lambda: status() == "REJECTED", 20, 0.3)
    if os.path.exists(os.path.join(folder, "unwanted.exe")):
        raise Failure("a declined file was saved")
    log("Enter declined the offer")


def check_customer_file(desk, op, session, work):
    # Typed into the dialog's name field: xdotool has no input method for Hangul, so the name
    # is ASCII (Hangul names are covered by the engine's unit tests).
    chosen = os.path.join(work, "home", "receipt-1215.txt")
    data = ("2026-12-15 카드 승인 7,000원\n" * 500).encode()
    with open(chosen, "wb") as f:
        f.write(data)
    op.json("POST", "/sessions/%s/file-requests" % session, {})
    title = "상담원에게 보낼 파일 선택"
    window = wait_for("the file dialog", lambda: (desk.windows(title) or [None])[0], 60, 0.3)
    time.sleep(1.0)
    desk.type_text(window, chosen)
    desk.keys(window, "Return")
    answer_box(desk, "KAVELO 원격 파일 전송", ["Return"])

    def uploaded():
        listing = op.json("GET", "/sessions/%s/file-transfers" % session)
        for t in listing.get("fileTransfers", []):
            if t.get("direction") == "CUSTOMER_TO_OPERATOR" and t.get("status") == "UPLOADED":
                return t
        return None
    transfer = wait_for("the customer's file on the server", uploaded, 30, 0.3)
    body, headers = op.call("GET", "/sessions/%s/file-transfers/%s/content" % (session, transfer["id"]))
    if sha256(body) != sha256(data) or transfer.get("filename") != "receipt-1215.txt":
        raise Failure("the customer's file arrived as %r" % transfer)
    log("customer file reached the server:", transfer["filename"], transfer.get("sha256"))


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
