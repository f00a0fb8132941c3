#!/usr/bin/env python3
"""End to end: the development server, the compiled customer agent under Mono on a private Xvfb
display, driven with xdotool as a shop owner would, and the operator API as the operator.

usage: customer_e2e.py SERVER_EXE AGENT_EXE FONTS_CONF
KV_SCREENSHOT_DIR, when set, keeps a picture of every step."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e_support"))
from kv_e2e import Failure, OperatorApi, place_agent, start_dev_server, start_xvfb, wait_for  # noqa: E402

PAUSED_BACK = (255, 247, 224)
OPEN_BACK = (225, 248, 238)
JOIN_ERROR_BACK = (255, 242, 242)


class Run:
    def __init__(self, server_exe, agent_exe, fonts_conf):
        self.tmp = tempfile.mkdtemp(prefix="kv-customer-e2e-")
        self.server_exe = server_exe
        self.agent_exe = os.path.abspath(agent_exe)
        self.fonts_conf = os.path.abspath(fonts_conf)
        self.procs = []
        self.shots = os.environ.get("KV_SCREENSHOT_DIR", "")
        self.env = dict(os.environ)

    # --- processes -------------------------------------------------------------------------

    def start(self, args, **kw):
        proc = subprocess.Popen(args, **kw)
        self.procs.append(proc)
        return proc

    def stop_all(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(5)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start_display(self):
        proc, display = start_xvfb(1280, 800)
        self.procs.append(proc)
        self.env["DISPLAY"] = display

    def start_server(self):
        proc, self.base, key = start_dev_server(self.server_exe, self.tmp)
        self.procs.append(proc)
        self.api = OperatorApi(self.base, key)

    def start_agent(self, *args):
        # The agent reads server-url.txt beside its executable; no installer copy sits at the installed
        # location of this private profile, so the start-up check launches nothing.
        agent = place_agent(self.agent_exe, os.path.join(self.tmp, "app"), self.base)
        env = dict(self.env)
        env["HOME"] = os.path.join(self.tmp, "home")
        env["XDG_DATA_HOME"] = os.path.join(self.tmp, "home", "data")
        env["FONTCONFIG_FILE"] = self.fonts_conf
        os.makedirs(env["HOME"], exist_ok=True)
        log = open(os.path.join(self.tmp, "agent.log"), "ab")
        return self.start(["mono", agent] + list(args),
                          env=env, stdout=log, stderr=log)

    # --- operator API ----------------------------------------------------------------------

    def operator(self, method, path, body=None):
        return self.api.json(method, path, body)

    def session(self, session_id):
        return self.operator("GET", "/sessions/" + session_id)["session"]

    # --- the screen ------------------------------------------------------------------------

    def x(self, *args):
        result = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True, timeout=15)
        return result.stdout.strip() if result.returncode == 0 else ""

    def window(self):
        # xdotool's name pattern does not take Hangul reliably: match the exact title here, and
        # skip Mono's small helper windows that carry the same title.
        for wid in self.x("search", "--name", "KAVELO").split():
            if self.x("getwindowname", wid) == "KAVELO 원격":
                g = self.geometry(wid)
                if g and g[2] >= 300:
                    return wid
        return ""

    def geometry(self, window):
        out = self.x("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        if "X" not in values:
            return None
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def pixel(self, px, py):
        out = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (px, py), "+repage", "-depth", "8", "txt:-"],
                             env=self.env, capture_output=True, text=True, timeout=15).stdout
        # "0,0: (255,247,224)  #FFF7E0  srgb(255,247,224)"
        colour = out.splitlines()[-1].split("(")[1].split(")")[0]
        return tuple(int(float(v)) for v in colour.split(",")[:3])

    def click(self, window, cx, cy):
        gx, gy, _, _ = self.geometry(window)
        self.x("mousemove", "--sync", str(gx + cx), str(gy + cy))
        self.x("click", "1")

    def screenshot(self, name):
        if not self.shots:
            return
        os.makedirs(self.shots, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(self.shots, name + ".png")],
                       env=self.env, timeout=30)

    def log(self, text):
        print("e2e: " + text, flush=True)


# Page geometry of the support window (client coordinates): header 76, content padding 14 and 10.
APPROVE_BUTTON = (14 + 116 + 108, 76 + 10 + 323 + 21)
STATUS_LINE = (14 + 20, 76 + 10 + 4 + 5)
JOIN_ERROR = (14 + 4, 76 + 10 + 360 + 3)


def page_of(geometry):
    """The page on show, told by the window's height (each page has its own; long texts add a little)."""
    if not geometry:
        return ""
    height = geometry[3]
    if height >= 500:
        return "code"
    if height >= 440:
        return "consent"
    if height >= 300:
        return "active"
    return "finished"


def happy_path(run):
    created = run.operator("POST", "/sessions", {"operatorDisplayName": "김상담", "storeName": "카벨로 본점",
                                                 "customerLabel": "계산대 1"})
    code, session_id = created["accessCode"], created["session"]["id"]
    run.log("session %s, code %s" % (session_id, code))

    started = time.monotonic()
    agent = run.start_agent("--code", code)
    window = wait_for("the support window", run.window, interval=0.05)
    run.log("start to support window: %.0f ms" % ((time.monotonic() - started) * 1000))
    wait_for("the join", lambda: run.session(session_id)["status"] == "WAITING_CONSENT")
    wait_for("the consent page", lambda: page_of(run.geometry(window)) == "consent", interval=0.05)
    run.log("start to consent page: %.0f ms" % ((time.monotonic() - started) * 1000))
    time.sleep(0.5)
    run.screenshot("e2e-1-consent")

    run.click(window, *APPROVE_BUTTON)
    clicked = time.monotonic()
    wait_for("the approval", lambda: run.session(session_id)["status"] == "ACTIVE", interval=0.05)
    agent_report = wait_for("a heartbeat", lambda: run.session(session_id).get("agent"), interval=0.05)
    run.log("approval click to first recorded heartbeat: %.0f ms" % ((time.monotonic() - clicked) * 1000))
    capabilities = agent_report.get("capabilities")
    expected = ["SCREEN_JPEG", "SCREEN_JPEG_HD", "MOUSE_INPUT", "KEYBOARD_INPUT", "UNICODE_TEXT", "CUSTOMER_PAUSE",
                "AUTO_RECONNECT", "ADAPTIVE_QUALITY", "BIDIRECTIONAL_FILE_TRANSFER", "SHARP_TEXT_CAPTURE"]
    if capabilities != expected:
        raise Failure("capabilities %r" % capabilities)
    if agent_report.get("agentVersion") != "0.5.10.17":
        raise Failure("agentVersion %r" % agent_report.get("agentVersion"))
    screen = agent_report.get("screen") or {}
    if (screen.get("width"), screen.get("height")) != (1280, 800):
        raise Failure("screen %r" % screen)
    geometry = wait_for("the window in the top-right corner", lambda: (lambda g: g if g and g[1] == 18 else None)(run.geometry(window)))
    # The client area is reported; the frame Mono counts around it (no window manager here) is a few pixels.
    if not 1280 - 18 - 12 <= geometry[0] + geometry[2] <= 1280 - 18:
        raise Failure("window not at the right edge: %r" % (geometry,))
    wait_for("the open status line", lambda: run.pixel(geometry[0] + STATUS_LINE[0], geometry[1] + STATUS_LINE[1]) == OPEN_BACK)
    run.screenshot("e2e-2-active")
    run.log("heartbeat: %s" % json.dumps(agent_report, ensure_ascii=False))

    run.operator("POST", "/sessions/%s/pause" % session_id, {"pause": True})
    paused = time.monotonic()
    wait_for("the paused status line", lambda: run.pixel(geometry[0] + STATUS_LINE[0], geometry[1] + STATUS_LINE[1]) == PAUSED_BACK)
    run.log("server pause to paused page: %.0f ms" % ((time.monotonic() - paused) * 1000))
    run.screenshot("e2e-3-paused")

    run.operator("POST", "/sessions/%s/end" % session_id, {"reason": "상담 완료"})
    wait_for("the finished page", lambda: page_of(run.geometry(window)) == "finished", interval=0.02)
    shown = time.monotonic()
    run.screenshot("e2e-4-finished")
    wait_for("the agent to exit", lambda: agent.poll() is not None, interval=0.02)
    closed_after = time.monotonic() - shown
    run.log("finished page to exit: %.0f ms (exit code %d)" % (closed_after * 1000, agent.returncode))
    if not 0.5 <= closed_after <= 3.0:
        raise Failure("the agent left %.0f ms after the finished page, not about 900 ms" % (closed_after * 1000))
    if run.session(session_id)["status"] != "COMPLETED":
        raise Failure("session not completed")


def keyboard_join(run):
    """Keys as a shop owner presses them: a wrong start cleared with Escape, the code on the numeric
    keypad, a slip undone with Backspace, Enter to join. Only the right six digits reach the consent."""
    created = run.operator("POST", "/sessions", {"operatorDisplayName": "이상담", "storeName": "카벨로 2호점"})
    code, session_id = created["accessCode"], created["session"]["id"]
    agent = run.start_agent()
    window = wait_for("the support window", run.window)
    wait_for("the code page", lambda: page_of(run.geometry(window)) == "code")
    time.sleep(0.5)
    run.x("windowactivate", "--sync", window)
    run.x("windowfocus", "--sync", window)
    run.x("type", "--delay", "80", "98")
    run.x("key", "Escape")
    for digit in code[:5]:
        run.x("key", "KP_" + digit)
    run.x("type", "--delay", "80", "7" if code[5] != "7" else "8")
    run.x("key", "BackSpace")
    run.x("type", "--delay", "80", code[5])
    run.x("key", "Return")
    wait_for("a join with the typed code", lambda: run.session(session_id)["status"] == "WAITING_CONSENT")
    wait_for("the consent page", lambda: page_of(run.geometry(window)) == "consent")
    agent.terminate()
    agent.wait(10)


def wrong_code(run):
    agent = run.start_agent()
    window = wait_for("the support window", run.window)
    wait_for("the code page", lambda: page_of(run.geometry(window)) == "code")
    time.sleep(0.5)
    run.x("windowactivate", "--sync", window)
    run.x("windowfocus", "--sync", window)
    run.x("type", "--delay", "80", "000000")
    run.x("key", "Return")
    gx, gy, _, height = wait_for("the join error line", lambda: (lambda g: g if g and run.pixel(g[0] + JOIN_ERROR[0], g[1] + JOIN_ERROR[1]) == JOIN_ERROR_BACK else None)(run.geometry(window)))
    run.screenshot("e2e-5-wrong-code")
    if agent.poll() is not None:
        raise Failure("the agent ended after a wrong code")


def main():
    run = Run(*sys.argv[1:4])
    try:
        run.start_display()
        run.start_server()
        happy_path(run)
        keyboard_join(run)
        wrong_code(run)
        run.log("passed")
        return 0
    except Failure as failure:
        print("e2e: FAILED: %s" % failure, flush=True)
        log = os.path.join(run.tmp, "agent.log")
        if os.path.exists(log):
            print(open(log, errors="replace").read()[-4000:])
        return 1
    finally:
        run.stop_all()


if __name__ == "__main__":
    sys.exit(main())
