#!/usr/bin/env python3
"""The installer under Wine: one throwaway prefix per test run (made by the `setup` step), a
private Xvfb display per case, the real x86_64 executable driven from outside by kvdriver.exe.

    winesuite.py --list
    winesuite.py --exe E --driver D --testsetup T --work DIR --host H setup
    winesuite.py ... case NAME

Every process is started with a time-out; a case that fails leaves its Wine processes killed.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
VERSION = "0.5.10.17"
NOT_IN_BUILD = "이 빌드에는 포함되지 않은 기능입니다: "
CHOOSER_CLASS = "KAVELOREMOTEUnifiedInstallerWindow"
PROGRESS_CLASS = "KAVELOREMOTEProgressWindow"
CAPTION = "KAVELO 원격"
LOG_LINE = re.compile(rb"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*)$")

WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX, WS_TABSTOP = 0x00C00000, 0x00080000, 0x00020000, 0x00010000
WS_CHILD, WS_VISIBLE = 0x40000000, 0x10000000
SS_CENTER, SS_CENTERIMAGE, SS_TYPEMASK = 0x1, 0x200, 0x1F
BS_TYPEMASK = 0xF


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def expect_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}:\n  expected {expected!r}\n  actual   {actual!r}")


# ---------------------------------------------------------------- environment

class Suite:
    def __init__(self, opts):
        self.opts = opts
        self.work = os.path.abspath(opts.work)
        self.prefix = os.path.join(self.work, "prefix")
        self.state_file = os.path.join(self.work, "prefix-state.json")
        self.screens = os.path.join(self.work, "screens")
        self.display = None
        self.xvfb = None
        self.started = []

    def env(self, extra=None):
        env = dict(os.environ)
        env.update({
            "WINEPREFIX": self.prefix,
            "WINEDEBUG": "-all",
            # No Mono or Gecko installer dialogs while the prefix is made.
            "WINEDLLOVERRIDES": "mscoree=;mshtml=",
            "LANG": "C.UTF-8",
        })
        if self.display:
            env["DISPLAY"] = self.display
        if extra:
            env.update(extra)
        return env

    # Xvfb picks a free display itself and reports it through a pipe.
    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        deadline = time.time() + 15
        number = b""
        while time.time() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
            if number.endswith(b"\n"):
                break
        os.close(read_end)
        check(number.strip().isdigit(), "Xvfb reported no display")
        self.display = ":" + number.strip().decode()

    def stop(self):
        for proc in self.started:
            if proc.poll() is None:
                proc.kill()
        if os.path.isdir(self.prefix):
            subprocess.run([WINESERVER, "-k"], env=self.env(), timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()

    def wine(self, args, timeout=60, extra_env=None):
        """Runs a Windows program to its end; returns (exit code, stdout bytes, stderr bytes).

        Output goes through files, not pipes: Wine's helper processes (services, explorer) that a
        run may start inherit its descriptors and would hold a pipe open long after it ended."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.Popen([WINE] + args, env=self.env(extra_env), stdout=out, stderr=err,
                                    stdin=subprocess.DEVNULL)
            try:
                code = proc.wait(timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                raise Failure(f"{os.path.basename(args[0])} did not end within {timeout} s")
            out.seek(0)
            err.seek(0)
            return code, out.read(), err.read()

    def start(self, args, extra_env=None):
        proc = subprocess.Popen([WINE] + args, env=self.env(extra_env), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(proc)
        return proc

    def wait_exit(self, proc, timeout=20):
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the installer did not end within {timeout} s")

    def drive(self, *steps, timeout=60):
        """Runs kvdriver.exe with the steps; returns its JSON lines."""
        return self.drive_finish(self.drive_start(*steps), timeout)

    def drive_start(self, *steps):
        """Starts kvdriver.exe in the background, for steps that must watch while a test acts."""
        out, err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        args = [WINE, self.opts.driver] + [str(s) for s in steps]
        proc = subprocess.Popen(args, env=self.env(), stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.started.append(proc)
        return proc, out, err

    def drive_finish(self, handle, timeout=60):
        proc, out, err = handle
        with out, err:
            try:
                code = proc.wait(timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                raise Failure(f"the driver did not end within {timeout} s")
            out.seek(0)
            err.seek(0)
            lines = [json.loads(l) for l in out.read().decode("utf-8").splitlines() if l.strip()]
            if code != 0:
                raise Failure("driver: " + err.read().decode("utf-8", "replace").strip() +
                              "\n  after " + json.dumps(lines, ensure_ascii=False))
            return lines

    def screenshot(self, name):
        os.makedirs(self.screens, exist_ok=True)
        path = os.path.join(self.screens, name + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path],
                       timeout=30, check=True)
        print("screenshot:", path)
        return path

    # ------------------------------------------------------------ prefix layout

    def state(self):
        with open(self.state_file) as f:
            return json.load(f)

    def unix_path(self, windows_path):
        drive, rest = windows_path.split(":", 1)
        check(drive.upper() == "C", "unexpected drive in " + windows_path)
        return os.path.join(self.prefix, "drive_c", *[p for p in rest.split("\\") if p])

    def root_dir(self):
        return self.unix_path(self.state()["localappdata"]) + "/KaveloRemote"

    def lock_dir(self):
        return self.unix_path(self.state()["temp"]) + "/KAVELOREMOTE"

    def log_path_windows(self):
        return self.state()["localappdata"] + "\\KaveloRemote\\auto-update.log"

    def log_messages(self):
        """The update log's messages; checks every line's exact frame on the way."""
        path = os.path.join(self.root_dir(), "auto-update.log")
        if not os.path.exists(path):
            return []
        data = open(path, "rb").read()
        check(not data.startswith(b"\xef\xbb\xbf"), "the log starts with a byte-order mark")
        check(data.endswith(b"\r\n"), "the log does not end with CR LF")
        messages = []
        for line in data[:-2].split(b"\r\n"):
            m = LOG_LINE.match(line)
            check(m is not None, f"log line without time stamp: {line!r}")
            messages.append(m.group(1).decode("utf-8"))
        return messages

    def reset(self):
        for d in (self.root_dir(), self.lock_dir(), self.gate_dir()):
            shutil.rmtree(d, ignore_errors=True)

    def gate_dir(self):
        return os.path.join(self.work, "gate")

    def open_gate(self, name, error=""):
        with open(os.path.join(self.gate_dir(), name), "wb") as f:
            f.write(error.encode("utf-8"))

    def calls(self):
        path = os.path.join(self.gate_dir(), "calls.log")
        return open(path, encoding="utf-8").read().splitlines() if os.path.exists(path) else []

    def start_gated(self, *installer_args):
        os.makedirs(self.gate_dir(), exist_ok=True)
        gate = "Z:" + self.gate_dir().replace("/", "\\")
        return self.start([self.opts.testsetup, "run"] + list(installer_args),
                          extra_env={"KV_TEST_GATE": gate})


def phase(name, started):
    print(f"  {name}: {time.time() - started:.1f} s")


def setup(suite):
    shutil.rmtree(suite.work, ignore_errors=True)
    os.makedirs(suite.work)
    started = time.time()
    suite.start_display()
    try:
        code, _, _ = suite.wine(["wineboot", "-i"], timeout=150)
        check(code == 0, f"wineboot ended with {code}")
        phase("wineboot", started)
        # Hangul for the windows' font: map "맑은 고딕" to NanumGothic (fonts-nanum).
        # Message boxes use the system's dialog font: link it to the same font for Hangul.
        link = ",".join("%02x" % b for b in "NanumGothic.ttf,NanumGothic\0\0".encode("utf-16-le"))
        reg = ("Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"
               "\"맑은 고딕\"=\"NanumGothic\"\r\n"
               "\"Malgun Gothic\"=\"NanumGothic\"\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n"
               "\"Tahoma\"=hex(7):" + link + "\r\n"
               "\"MS Shell Dlg\"=hex(7):" + link + "\r\n\r\n"
               # A virtual desktop: Wine then draws the windows' title bars itself, so that
               # screenshots show the titles (Xvfb has no window manager).
               "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"
               "\"Desktop\"=\"Default\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"
               "\"Default\"=\"1280x800\"\r\n\r\n")
        reg_file = os.path.join(suite.work, "fonts.reg")
        with open(reg_file, "wb") as f:
            f.write(b"\xff\xfe" + reg.encode("utf-16-le"))
        code, _, _ = suite.wine(["regedit", "/S", "Z:" + reg_file.replace("/", "\\")])
        check(code == 0, f"regedit ended with {code}")
        state = {}
        for name in ("LOCALAPPDATA", "TEMP"):
            code, out, _ = suite.wine(["cmd.exe", "/c", "echo %" + name + "%"])
            state[name.lower()] = out.decode("utf-8").strip()
            check(state[name.lower()].startswith("C:\\"), f"{name} is {state[name.lower()]!r}")
        with open(suite.state_file, "w") as f:
            json.dump(state, f)
        phase("fonts and folders", started)
        subprocess.run([WINESERVER, "-w"], env=suite.env(), timeout=60)
    finally:
        suite.stop()
    print(f"prefix ready in {time.time() - started:.1f} s: {suite.prefix}")


# ---------------------------------------------------------------- cases

CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


def hexed(text):
    return text.encode("utf-8").hex()


@case
def update_check_silent(s):
    proc = s.start([s.opts.exe, "--check-update", "--silent", "--resume-role", "launchers"])
    expect_equal(s.wait_exit(proc), 2, "exit code of a failed silent update check")
    expect_equal(s.log_messages(), ["업데이트 확인 실패: " + NOT_IN_BUILD + "checkAndLaunchUpdate"],
                 "update log")


@case
def update_check_box(s):
    # The flag in capitals anywhere in the list still selects the update check.
    proc = s.start([s.opts.exe, "--resume-role", "customer", "--CHECK-UPDATE"])
    box = s.drive("msgbox", 15000, "dismiss")[0]
    expect_equal(box, {"caption": CAPTION, "icon": "information",
                       "text": "자동 업데이트를 확인하지 못했습니다. 기존 프로그램을 계속 사용합니다.\r\n\r\n"
                               + NOT_IN_BUILD + "checkAndLaunchUpdate"}, "message box")
    expect_equal(s.wait_exit(proc), 2, "exit code")
    expect_equal(len(s.log_messages()), 1, "log lines")


BUSY_TEXT = "KAVELO 원격 설치가 이미 실행 중입니다.\r\n기존 설치 창에서 완료될 때까지 기다려 주세요."


def write_lock(s, name, age_seconds):
    os.makedirs(s.lock_dir(), exist_ok=True)
    path = os.path.join(s.lock_dir(), name + ".lock")
    with open(path, "wb") as f:
        f.write(b"4242")
    stamp = time.time() - age_seconds
    os.utime(path, (stamp, stamp))
    return path


@case
def direct_install_locked(s):
    # (flag, lock taken beforehand, its age in seconds, whether the run is turned away)
    table = [
        ("--customer", "direct-install-customer", 9 * 60, True),
        ("--pos", "direct-install-pos", 0, True),
        ("--pos", "direct-install-autoconnect", 0, False),   # --pos has its own lock
        ("--customer", "direct-install-customer", 11 * 60, False),  # stale: taken over
    ]
    for flag, lock, age, blocked in table:
        s.reset()
        lock_file = write_lock(s, lock, age)
        proc = s.start([s.opts.exe, flag])
        box = s.drive("msgbox", 15000, "dismiss")[0]
        if blocked:
            expect_equal(box, {"caption": CAPTION, "icon": "information", "text": BUSY_TEXT},
                         f"box for {flag} under {lock}")
            check(os.path.exists(lock_file), "the other holder's lock was removed")
            expect_equal(s.log_messages(), [], "log of a turned-away install")
        else:
            expect_equal(box["icon"], "error", f"{flag} with {lock} ({age} s) was not let through")
        expect_equal(s.wait_exit(proc), 0, "exit code")
        if not blocked:
            check(not os.path.exists(os.path.join(s.lock_dir(), "direct-install-" + flag[2:] + ".lock")),
                  "the install's own lock was left behind")


@case
def direct_install_fails(s):
    table = [
        ("--customer", "KAVELO 원격", "installCustomer", "고객용 원격지원 프로그램을 설치하고 있습니다..."),
        ("--staff", "상담원용", "installStaff", "상담원 전용 프로그램을 설치하고 있습니다..."),
        ("--pos", "자동연결", "installAutoConnect", "가맹점 자동연결 프로그램을 설치하고 있습니다..."),
    ]
    for flag, label, operation, _first_status in table:
        s.reset()
        proc = s.start([s.opts.exe, flag])
        out = s.drive("msgbox", 15000, "window", PROGRESS_CLASS, 2000, "controls", "dismiss")
        box, window, controls = out[0], out[1], out[2]["controls"]
        error = NOT_IN_BUILD + operation
        expect_equal(box, {"caption": CAPTION, "icon": "error",
                           "text": label + " 설치를 완료하지 못했습니다.\r\n\r\n" + error +
                                   "\r\n\r\n오류 기록: " + s.log_path_windows()}, f"box of {flag}")
        # The progress window closed itself behind the box: it shows the failure status.
        expect_equal(window["title"], "KAVELO 원격 설치", "progress title")
        expect_equal([c["text"] for c in controls],
                     ["KV", "KAVELO 원격 설치", "작업을 완료하지 못했습니다.",
                      "창을 닫지 말고 잠시만 기다려 주세요."], "progress texts")
        expect_equal(s.wait_exit(proc), 0, f"exit code of a failed {flag}")
        expect_equal(s.log_messages(), [label + " 설치 실패: " + error], "update log")


@case
def other_modes_report_their_failure(s):
    """Portal, upgrade and staff-window modes, and roles taken from the file name, each with the
    operations this build binds (which fail), end to end through the real executable."""
    log = s.log_path_windows()
    # (file name of the copy to run or None, arguments, lock held beforehand, progress title or
    #  None, box icon, box text, exit code, log messages)
    table = [
        (None, ["--upgrade-installed", "--silent", "--resume-role", "customer"], None,
         "KAVELO 원격 업데이트", "error",
         "자동 업데이트를 완료하지 못했습니다.\r\n기존 프로그램으로 다시 실행합니다.\r\n\r\n"
         + NOT_IN_BUILD + "upgradeInstalledPrograms", 2,
         ["자동 업데이트 실패: " + NOT_IN_BUILD + "upgradeInstalledPrograms"]),
        (None, ["--check-update", "--open-customer-portal"], None, "KAVELO 원격 접속", "error",
         "KAVELO 원격 접속 페이지를 열지 못했습니다.\r\n\r\n" + NOT_IN_BUILD + "launchCustomerPortal",
         0, []),
        (None, ["--open-customer-portal"], "customer-portal-launch", None, "information",
         "KAVELO 원격 접속 페이지를 이미 열고 있습니다.\r\n잠시만 기다려 주세요.", 0, []),
        (None, ["--launch-staff"], None, None, "error",
         "상담원 전용 창을 열지 못했습니다.\r\n\r\n" + NOT_IN_BUILD + "launchStaffApp", 0, []),
        ("KAVELOREMOTE-STAFF.exe", [], None, None, "error",
         "상담원 전용 창을 열지 못했습니다.\r\n\r\n" + NOT_IN_BUILD + "launchStaffApp", 0, []),
        ("My-Customer-Setup.exe", [], None, "KAVELO 원격 설치", "error",
         "KAVELO 원격 설치를 완료하지 못했습니다.\r\n\r\n" + NOT_IN_BUILD + "installCustomer"
         + "\r\n\r\n오류 기록: " + log, 0, ["KAVELO 원격 설치 실패: " + NOT_IN_BUILD + "installCustomer"]),
        ("operator-tool.exe", ["--CUSTOMER"], None, "KAVELO 원격 설치", "error",
         "상담원용 설치를 완료하지 못했습니다.\r\n\r\n" + NOT_IN_BUILD + "installStaff"
         + "\r\n\r\n오류 기록: " + log, 0, ["상담원용 설치 실패: " + NOT_IN_BUILD + "installStaff"]),
    ]
    copies = os.path.join(s.work, "copies")
    for name, args, lock, progress, icon, text, exit_code, messages in table:
        s.reset()
        exe = s.opts.exe
        if name:
            os.makedirs(copies, exist_ok=True)
            exe = os.path.join(copies, name)
            shutil.copyfile(s.opts.exe, exe)
        if lock:
            write_lock(s, lock, 0)
        what = f"{name or 'setup'} {' '.join(args)}"
        proc = s.start([exe] + args)
        steps = ["msgbox", 15000]
        if progress:
            steps += ["window", PROGRESS_CLASS, 2000]
        out = s.drive(*steps, "dismiss")
        expect_equal(out[0], {"caption": CAPTION, "icon": icon, "text": text}, "box of " + what)
        if progress:
            expect_equal(out[1]["title"], progress, "progress title of " + what)
        expect_equal(s.wait_exit(proc), exit_code, "exit code of " + what)
        expect_equal(s.log_messages(), messages, "update log of " + what)


CHOOSER_LAYOUT = [
    # class, text, x, y, w, h, id, kind
    ("Static", "KAVELO 원격 통합 설치", 40, 24, 540, 52, 0, "centred"),
    ("Static", "설치할 프로그램을 선택해 주세요.", 40, 74, 540, 34, 0, "centred"),
    ("Button", "고객용 원격지원", 70, 124, 480, 58, 1001, "button"),
    ("Button", "상담원용", 70, 194, 480, 58, 1002, "button"),
    ("Button", "가맹점 자동연결", 70, 264, 480, 58, 1003, "button"),
    ("Static", None, 40, 338, 540, 34, 0, "centred"),
]

PROGRESS_LAYOUT = [
    ("Static", "KV", 28, 24, 54, 48, 0, "centred"),
    ("Static", None, 96, 20, 320, 38, 0, "left"),
    ("Static", None, 96, 58, 320, 52, 0, "left"),
    ("Static", "창을 닫지 말고 잠시만 기다려 주세요.", 28, 122, 388, 26, 0, "centred"),
]


def style_kind(style):
    if not (style & WS_CHILD and style & WS_VISIBLE):
        return "hidden"
    if style & WS_TABSTOP and (style & BS_TYPEMASK) == 0:
        return "button"
    if (style & SS_TYPEMASK) == SS_CENTER and style & SS_CENTERIMAGE:
        return "centred"
    if (style & SS_TYPEMASK) == 0 and style & SS_CENTERIMAGE:
        return "left"
    return hex(style)


def check_layout(controls, layout, texts):
    got = [(c["class"], c["text"], c["x"], c["y"], c["w"], c["h"], c["id"], style_kind(c["style"]))
           for c in controls]
    want = [(cls, text if text is not None else texts.pop(0), x, y, w, h, id_, kind)
            for cls, text, x, y, w, h, id_, kind in layout]
    expect_equal(got, want, "controls in creation order")


def footer():
    return f"KAVELO 원격 v{VERSION} · 공식 서버 " + OPTS.host


@case
def chooser_opens_and_closes(s):
    proc = s.start([s.opts.exe])
    out = s.drive("window", CHOOSER_CLASS, 20000, "controls", "sleep", 300)
    window, controls = out[0], out[1]["controls"]
    expect_equal(window["title"], f"KAVELO 원격 v{VERSION}", "chooser title")
    expect_equal((window["width"], window["height"]), (640, 430), "chooser size")
    expect_equal(window["style"] & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
                 WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, "chooser style")
    check_layout(controls, CHOOSER_LAYOUT, [footer()])
    s.screenshot("chooser")
    s.drive("window", CHOOSER_CLASS, 2000, "close")
    expect_equal(s.wait_exit(proc, 10), 0, "exit code after closing the chooser")
    # The silent update check before the chooser neither shows nor logs its failure.
    expect_equal(s.log_messages(), [], "update log")


@case
def chooser_failed_install_allows_retry(s):
    proc = s.start([s.opts.exe])
    for button, operation in ((1001, "installCustomer"), (1002, "installStaff")):
        out = s.drive("window", CHOOSER_CLASS, 20000, "click", button, "msgbox", 10000, "dismiss",
                      "wait-text", "@5", hexed("설치 중 오류가 발생했습니다."), 5000,
                      "enabled", 1001, "enabled", 1002, "enabled", 1003)
        expect_equal(out[2], {"caption": CAPTION, "icon": "error",
                              "text": "설치하지 못했습니다.\r\n\r\n" + NOT_IN_BUILD + operation},
                     "failure box")
        expect_equal([o["enabled"] for o in out[5:8]], [1, 1, 1], "buttons after a failure")
    s.drive("window", CHOOSER_CLASS, 2000, "close")
    expect_equal(s.wait_exit(proc, 10), 0, "exit code")
    expect_equal(s.log_messages(), [], "the chooser logs nothing")


CLOSE_REFUSED = "설치가 진행 중입니다. 완료된 뒤 창을 닫아 주세요."


@case
def chooser_refuses_close_while_busy(s):
    s.reset()
    proc = s.start_gated()
    out = s.drive("window", CHOOSER_CLASS, 20000, "click", 1003,
                  "wait-text", "@5", hexed("설치 준비 중..."), 5000,
                  "enabled", 1001, "enabled", 1002, "enabled", 1003,
                  # A second choice while busy (as a message, the buttons being disabled).
                  "command", 1001, "sleep", 300,
                  "close", "msgbox", 5000, "dismiss", "sleep", 300, "controls")
    expect_equal([o["enabled"] for o in out[3:6]], [0, 0, 0], "buttons while installing")
    expect_equal(out[9], {"caption": CAPTION, "icon": "information", "text": CLOSE_REFUSED},
                 "close refused")
    expect_equal(out[12]["controls"][5]["text"], "설치 준비 중...", "footer while installing")
    s.screenshot("chooser-busy")
    check(proc.poll() is None, "the chooser ended while busy")
    s.open_gate("installAutoConnect")
    out = s.drive("msgbox", 10000, "dismiss")
    expect_equal(out[0], {"caption": CAPTION, "icon": "information",
                          "text": "가맹점 자동연결 설치가 완료되었습니다."}, "success box")
    expect_equal(s.wait_exit(proc, 10), 0, "exit code after a successful install")
    calls = [c for c in s.calls() if not c.startswith("checkAndLaunchUpdate")]
    expect_equal(calls, ["installAutoConnect", "resumeInstalledRole autoconnect "],
                 "one install for two clicks, then the role started")


@case
def progress_refuses_close_then_closes_itself(s):
    # (the operation's error, whether it counts as a failure)
    for error, fails in (("", False), (" \r\n ", False), ("설치 파일 검증 실패", True)):
        s.reset()
        proc = s.start_gated("--staff")
        out = s.drive("window", PROGRESS_CLASS, 20000, "controls", "close", "msgbox", 5000,
                      "dismiss", "sleep", 200)
        window, controls = out[0], out[1]["controls"]
        expect_equal(window["title"], "KAVELO 원격 설치", "progress title")
        expect_equal((window["width"], window["height"]), (460, 205), "progress size")
        check((window["style"] & WS_MINIMIZEBOX) == 0, "the progress window has a minimize button")
        check_layout(controls, PROGRESS_LAYOUT,
                     ["KAVELO 원격 설치", "상담원 전용 프로그램을 설치하고 있습니다..."])
        expect_equal(out[3],
                     {"caption": CAPTION, "icon": "information", "text": CLOSE_REFUSED},
                     "close refused")
        if not error:
            s.screenshot("progress")
        check(proc.poll() is None, "the progress window ended while busy")
        if not fails:
            # Watch before the operation ends: the window goes 520 ms after it.
            watcher = s.drive_start("window", PROGRESS_CLASS, 2000,
                                    "wait-text", "@2", hexed("설치가 완료되었습니다."), 15000)
            time.sleep(2)
        opened = time.time()
        s.open_gate("installStaff", error)
        if fails:
            out = s.drive("msgbox", 10000, "window", PROGRESS_CLASS, 1000, "text", "@2", "dismiss")
            expect_equal(out[2]["text"], "작업을 완료하지 못했습니다.", "status after a failure")
            expect_equal(out[0]["text"], "상담원용 설치를 완료하지 못했습니다.\r\n\r\n" + error +
                         "\r\n\r\n오류 기록: " + s.log_path_windows(), "failure box")
        else:
            # No click: the window shows the completion text, closes itself, and the run ends.
            s.drive_finish(watcher)
        expect_equal(s.wait_exit(proc, 15), 0, "exit code")
        print(f"operation end to process end: {time.time() - opened:.2f} s (error {error!r})")
        resumed = "resumeInstalledRole staff " in s.calls()
        expect_equal(resumed, not fails, "the installed role started after success only")


@case
def hidden_run(s):
    system = "C:\\windows\\system32\\"
    # (program, arguments, start error expected, exit code, text the combined output contains)
    table = [
        (system + "reg.exe", ["query", "HKCU\\Software\\Wine\\Fonts\\Replacements"], False, 0,
         "Malgun Gothic    REG_SZ    NanumGothic"),
        # The tool's complaint arrives through the same pipe as its output.
        (system + "reg.exe", ["query", "HKCU\\Software\\KaveloNoSuchKey"], False, 1,
         "Unable to find"),
        # Each argument arrives whole: blanks, an empty one, a quote, a trailing backslash.
        (system + "cmd.exe", ["/c", "echo", "a b", "", 'c"d', "e\\"], False, 0,
         '"a b" "" "c\\"d" e\\\r\n'),
        # NB: a bare name is never searched for; it does not start at all.
        ("reg.exe", ["query", "HKCU"], True, 0, ""),
    ]
    for program, args, start_fails, exit_code, text in table:
        code, out, _ = s.wine([s.opts.testsetup, "hidden", program] + args)
        r = json.loads(out.decode("utf-8"))
        expect_equal(bool(r["startError"]), start_fails, f"start error of {program} {args}: {r}")
        expect_equal(r["exitCode"], exit_code, f"exit code of {program} {args}")
        check(text in r["output"], f"output of {program} {args}: {r['output']!r}")


@case
def visible_start(s):
    os.makedirs(s.gate_dir(), exist_ok=True)
    proof = os.path.join(s.gate_dir(), "started.txt")
    windows_proof = "Z:" + proof.replace("/", "\\")
    program = "Z:" + os.path.abspath(s.opts.testsetup).replace("/", "\\")
    code, out, _ = s.wine([s.opts.testsetup, "visible", program, "touch", windows_proof])
    expect_equal(json.loads(out.decode("utf-8")), {"error": ""}, "visible start")
    deadline = time.time() + 20
    while not os.path.exists(proof) or not open(proof, "rb").read().endswith(b"\n"):
        check(time.time() < deadline, "the started program never ran")
        time.sleep(0.1)
    command_line, cwd = open(proof, encoding="utf-8").read().splitlines()
    check(command_line.endswith(" touch " + windows_proof), f"command line {command_line!r}")
    # The program runs in its own folder, not in the folder of whoever started it.
    expect_equal(cwd.lower(), program.rsplit("\\", 1)[0].lower(), "working directory")
    code, out, _ = s.wine([s.opts.testsetup, "visible", "kvtestsetup.exe", "touch", windows_proof])
    check(json.loads(out.decode("utf-8"))["error"] != "", "a bare name was started")


@case
def update_tasks_deferred_under_wine(s):
    s.reset()
    path = "C:\\Program Files\\KAVELO Test\\KAVELOREMOTE_Setup.exe"
    code, out, _ = s.wine([s.opts.testsetup, "tasks", path], timeout=60)
    expect_equal(code, 0, "test program exit code")
    error = json.loads(out.decode("utf-8"))["error"]
    # Wine's schtasks.exe takes only XML definitions: both /SC invocations are refused.
    check(error.startswith("exit status 1: "), f"returned error {error!r}")
    messages = s.log_messages()
    expect_equal(messages, [("예약 업데이트 등록 보류: " + error).strip()] * 2, "deferred lines")
    # An empty path creates nothing and logs nothing.
    s.reset()
    code, out, _ = s.wine([s.opts.testsetup, "tasks", "  "], timeout=60)
    expect_equal(json.loads(out.decode("utf-8"))["error"], "", "error for a blank path")
    expect_equal(s.log_messages(), [], "log for a blank path")


@case
def self_copy_registers_tasks(s):
    s.reset()
    code, out, _ = s.wine([s.opts.testsetup, "selfcopy"], timeout=60)
    result = json.loads(out.decode("utf-8"))
    expect_equal(result, {"path": s.state()["localappdata"] + "\\KaveloRemote\\KAVELOREMOTE_Setup.exe",
                          "error": ""}, "self-copy result")
    copy = os.path.join(s.root_dir(), "KAVELOREMOTE_Setup.exe")
    check(open(copy, "rb").read() == open(s.opts.testsetup, "rb").read(), "copy differs")
    expect_equal(len(s.log_messages()), 2, "deferred task lines after the copy")
    check(all(m.startswith("예약 업데이트 등록 보류: ") for m in s.log_messages()), "log labels")
    # Started from the installed copy (path in other letter case): nothing copied, tasks again.
    windows_copy = result["path"].upper()
    code, out, _ = s.wine([windows_copy, "selfcopy"], timeout=60)
    expect_equal(json.loads(out.decode("utf-8"))["error"], "", "second self-copy")
    check(not os.path.exists(copy + ".previous"), "the copy replaced itself")
    expect_equal(len(s.log_messages()), 4, "tasks registered again")


# ---------------------------------------------------------------- main

OPTS = None


def main():
    global OPTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--exe")
    parser.add_argument("--driver")
    parser.add_argument("--testsetup")
    parser.add_argument("--work")
    parser.add_argument("--host", default="localhost")
    parser.add_argument("step", nargs="*")
    OPTS = parser.parse_args()
    if OPTS.list:
        print("\n".join(CASES))
        return 0
    suite = Suite(OPTS)
    if OPTS.step == ["setup"]:
        setup(suite)
        return 0
    if len(OPTS.step) != 2 or OPTS.step[0] != "case" or OPTS.step[1] not in CASES:
        parser.error("setup | case NAME")
    for f in (OPTS.exe, OPTS.driver, OPTS.testsetup):
        check(os.path.exists(f), "missing " + f)
    check(os.path.exists(suite.state_file), "no prefix: the setup step did not run")
    suite.start_display()
    try:
        suite.reset()
        CASES[OPTS.step[1]](suite)
    except Failure as e:
        print("FAIL:", e)
        return 1
    finally:
        suite.stop()
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
