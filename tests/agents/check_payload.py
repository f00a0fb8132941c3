#!/usr/bin/env python3
"""Checks the customer payload folder: exactly its five files, text files UTF-8 without BOM and with
LF ends, the icon's seven PNG images, and the source snippets that the installer's check wants."""
import struct
import sys
import os

FILES = {"KaveloRemote.CustomerAgent.cs", "KaveloRemote.CustomerAgent.exe.config", "app.manifest",
         "KAVELO-Remote.ico", "server-url.txt"}
COMPACT = ["private readonly Label[] _accessCodeSlots = new Label[6]", "StartupStatusForm",
           "KAVELO 원격을 실행하고 있습니다", "최신 버전으로 업데이트하고 있습니다", "SingleInstanceCoordinator",
           "KAVELO 원격이 이미 실행 중입니다", "CopyDataMessage", "private const int CompactClientWidth = 380",
           "private const int CompactJoinHeight = 470", "_keypadPanel.Visible = true",
           "키보드 숫자키 또는 아래 키패드로 입력하세요.", "protected override bool ProcessCmdKey", "Keys.NumPad0",
           "ClientSize = new Size(CompactClientWidth, CompactJoinHeight)", "원격지원 시작",
           "ScheduleApplicationClose(900)", "KAVELO 원격", "AssemblyProduct(\"KAVELO 원격\")",
           "_accessCode.CanFocus", "_accessCode.Focus()"]
FORBIDDEN = ["키패드 열기", "키패드 닫기", "ToggleKeypad()", "private bool _keypadExpanded",
             "Thread worker = new Thread(delegate"]
# The part of the stability set that this agent's own work provides.
OWN_STABILITY = ["AUTO_RECONNECT", "ADAPTIVE_QUALITY", "ServicePointManager.DefaultConnectionLimit = 16",
                 "RetryDelay(failures", "BIDIRECTIONAL_FILE_TRANSFER", "SHARP_TEXT_CAPTURE"]
REQUIRED = ["0.5.10.17", "new Thread(new ThreadStart(delegate()", "request.Timeout = 45000"]


def main(folder):
    errors = []
    names = set(os.listdir(folder))
    if names != FILES:
        errors.append("files: %s" % sorted(names ^ FILES))
    for name in FILES - {"KAVELO-Remote.ico"}:
        data = open(os.path.join(folder, name), "rb").read()
        if data.startswith(b"\xef\xbb\xbf") or b"\r" in data:
            errors.append(name + ": byte-order mark or CR")
        data.decode("utf-8")
    source = open(os.path.join(folder, "KaveloRemote.CustomerAgent.cs"), encoding="utf-8").read()
    for s in COMPACT + OWN_STABILITY + REQUIRED:
        if s not in source:
            errors.append("missing snippet: " + s)
    for s in FORBIDDEN:
        if s in source:
            errors.append("forbidden snippet: " + s)
    if "Encoder.Quality" in source.replace("System.Drawing.Imaging.Encoder.Quality", ""):
        errors.append("short Encoder.Quality")
    config = open(os.path.join(folder, "KaveloRemote.CustomerAgent.exe.config"), encoding="utf-8").read()
    if ".NETFramework,Version=v4.5" not in config or "Version=v4.7.2" in config or "Version=v4.8" in config:
        errors.append("configuration runtime")
    manifest = open(os.path.join(folder, "app.manifest"), encoding="utf-8").read()
    for s in ['version="0.5.10.17"', 'name="KaveloRemote.CustomerAgent"', 'level="asInvoker"', 'uiAccess="false"',
              "true/pm", "PerMonitorV2", "35138b9a-5d96-4fbd-8e2d-a2440225f93a", "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",
              "1f676c76-80e1-4239-95bb-83d0f6d0da78", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"]:
        if s not in manifest:
            errors.append("manifest lacks " + s)
    url = open(os.path.join(folder, "server-url.txt"), "rb").read()
    if not (url.startswith(b"https://") and url.endswith(b"\n") and url.count(b"\n") == 1):
        errors.append("server-url.txt: %r" % url)
    ico = open(os.path.join(folder, "KAVELO-Remote.ico"), "rb").read()
    reserved, kind, count = struct.unpack_from("<HHH", ico)
    sizes = []
    for i in range(count):
        w, h, _, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        png = ico[offset:offset + length]
        pw, ph = struct.unpack_from(">II", png, 16)
        if not png.startswith(b"\x89PNG") or bits != 32 or png[25] != 6 or (w or 256) != pw:
            errors.append("icon image %d" % i)
        sizes.append(pw)
    if (reserved, kind) != (0, 1) or sizes != [16, 24, 32, 48, 64, 128, 256]:
        errors.append("icon sizes %s" % sizes)
    for e in errors:
        print("payload check: " + e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
