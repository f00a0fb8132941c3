#!/usr/bin/env python3
"""Concatenates C# parts, in the order given, into one agent source (UTF-8, no BOM, LF)."""
import os
import sys


def main(argv):
    output, parts = argv[1], argv[2:]
    head = ["// KAVELO 원격: generated from agents/ by the build. Edit the parts, not this file.\n"]
    chunks = []
    for part in parts:
        with open(part, "rb") as f:
            data = f.read()
        if data.startswith(b"\xef\xbb\xbf"):
            data = data[3:]
        text = data.decode("utf-8").replace("\r\n", "\n")
        if not text.endswith("\n"):
            text += "\n"
        # Assembly attributes must precede every namespace of the one file.
        lines = text.split("\n")
        head += [line + "\n" for line in lines if line.startswith("[assembly:")]
        text = "\n".join(line for line in lines if not line.startswith("[assembly:")).lstrip("\n")
        chunks.append("\n" + text)
    tmp = output + ".tmp"
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    with open(tmp, "wb") as f:
        f.write(("".join(head) + "".join(chunks)).encode("utf-8"))
    os.replace(tmp, output)


if __name__ == "__main__":
    main(sys.argv)
