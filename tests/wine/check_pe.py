#!/usr/bin/env python3
"""Checks the release installer image: a 32-bit Windows GUI program that imports only Windows
system DLLs (the C and C++ runtimes linked in), with its icon, version resource and application
manifest embedded.

Usage: check_pe.py KAVELOREMOTE_Setup.exe VERSION
"""
import re
import struct
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll",
    "comctl32.dll", "advapi32.dll", "msvcrt.dll", "ws2_32.dll", "winhttp.dll", "bcrypt.dll",
    "crypt32.dll", "shlwapi.dll", "version.dll", "uuid.dll",
}
MANIFEST_PARTS = [
    'requestedExecutionLevel level="asInvoker"',
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"',
    ">true/pm</dpiAware>",
    ">PerMonitorV2, PerMonitor</dpiAwareness>",
]
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def main():
    exe, version = sys.argv[1], sys.argv[2]
    problems = []
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", exe], check=True, timeout=60,
                          stdout=subprocess.PIPE).stdout.decode("utf-8", "replace")
    if not re.search(r"^Magic\s+010b\s+\(PE32\)", dump, re.M):
        problems.append("not a PE32 (32-bit) image")
    if not re.search(r"^Subsystem\s+00000002\s+\(Windows GUI\)", dump, re.M):
        problems.append("not a Windows GUI program")
    imports = sorted({m.lower() for m in re.findall(r"DLL Name: (\S+)", dump)})
    foreign = [d for d in imports if d not in SYSTEM_DLLS]
    if foreign:
        problems.append("imports DLLs that are not Windows system DLLs: " + ", ".join(foreign))
    rsrc = dump.split("The .rsrc Resource Directory section:", 1)
    types = set()
    if len(rsrc) == 2:
        # Type entries are the first level of the directory, indented by three spaces.
        types = {int(t, 16) for t in re.findall(r"^\S+   Entry: ID: 0x([0-9a-f]+),", rsrc[1], re.M)}
    for kind, name in ((RT_ICON, "icon"), (RT_GROUP_ICON, "icon group"), (RT_VERSION, "version"),
                       (RT_MANIFEST, "manifest")):
        if kind not in types:
            problems.append(f"no {name} resource")

    data = open(exe, "rb").read()
    for part in MANIFEST_PARTS:
        if part.encode() not in data:
            problems.append("manifest lacks " + part)
    numbers = [int(n) for n in version.split(".")]
    ms, ls = (numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3]
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        problems.append("no fixed version information")
    else:
        file_ms, file_ls, prod_ms, prod_ls = struct.unpack_from("<IIII", data, fixed + 8)
        if (file_ms, file_ls, prod_ms, prod_ls) != (ms, ls, ms, ls):
            problems.append("version resource is not " + version)
    if ("FileVersion\0".encode("utf-16-le") not in data or
            (version + "\0").encode("utf-16-le") not in data):
        problems.append("no FileVersion string " + version)

    print("imports:", ", ".join(imports))
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
