#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/ from the example BBS
and the cases the tests use. Inputs are laid out as each target takes them apart (see the
comment at the top of each *_fuzzer.cpp); FuzzedDataProvider takes numbers from the end and
strings from the front, a string ending at a backslash followed by another byte."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "bbs")


def example(name):
    with open(os.path.join(EXAMPLE, name), "rb") as f:
        return f.read()


def string(b):
    """One ConsumeRandomLengthString piece: backslashes doubled, ended by a backslash and x."""
    return b.replace(b"\\", b"\\\\") + b"\\x"


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


def readers():
    files = {
        "settings": b"C:\\VBBS\\DATA\\\r\nC:\\VBBS\\DATA\\CALLERS.LST\r\n",
        "quoted": b"\"C:\\A,B\"\r\nC:\\LOG\\BBS.LOG\r\n",
        "list": example("data/NETWORKS.LST"),
        "spaces": b"1 , 1 , ALPHA  \r\n2,1.0E0,BETA\r\n&H1F,&O17,\"Q,R\"\r\n",
        "lf-only": b"a,b\nc,d\n",
        "ctrl-z": b"1,1,ALPHA\r\n\x1aafter",
        "nul": b"A\x00B,1\x00 2\r\n",
        "overflow": b"1E39,1,X\r\n",
    }
    # Steps: field, number, field (a record), line, AtEnd.
    steps = bytes([3, 0, 1, 0, 3])
    for name, data in files.items():
        write("readers", name, bytes([0, len(steps) - 1]) + steps + data)
        write("readers", name + "-straddle", bytes([1 | (5 << 1), len(steps) - 1]) + steps + data)
    write("readers", "lines", bytes([0, 1, 2, 3]) + example("data/CALLERS.LOG"))


def line_search():
    log = example("data/CALLERS.LOG")
    # Read from the end: block size, chunk, vector scans, two halves (no), the cut's aim (0).
    tail = bytes([0, 0, 0, 1, 1, 0])
    # The same, searched in two halves: the cut aimed at the middle (the aim, then the switch).
    middle = len(log) // 2
    split = bytes([middle & 0xFF, middle >> 8 & 0xFF, 1, 1, 1, 0])
    for name, first, second in [("connected", b"RAVNET", b"@12 "), ("absent", b"BAYLINK", b"@40 "),
                                ("empty-name", b"", b"@12 ")]:
        write("line_search", name, string(first) + string(second) + log + tail)
        write("line_search", name + "-split", string(first) + string(second) + log + split)


def ask_text():
    for name, line in [("plain", b"  c:\\vbbs\\data  \n"), ("quoted", b"\"a,b\" \n"),
                       ("comma", b"a,b\nY\n"), ("open-quote", b"\"abc\n"),
                       ("keys", b"ab\x1b[D\x1b[3~c\x1b[1;5D\x7f\t\r"),
                       ("utf8", "Pötsch\r".encode())]:
        write("ask_text", name, line)


def file_names():
    for name, text in [("relative", b"DATA\\NETWORKS.LST"), ("dots", b"..\\bbs\\data\\.\\net.1"),
                       ("long", b"Long Name With Spaces.txt"), ("drive", b"D:\\BBS.LOG"),
                       ("root", b"C:\\"), ("forbidden", b"a+b.txt"),
                       ("slashes", b"/tmp//x/../bbs_files/readme"),
                       ("extension", b"data\\NET.12345")]:
        for use in range(3):
            write("file_names", "%s-%d" % (name, use), text + bytes([use]))


def check_run():
    settings = b"DATA\\\r\nDATA\\CALLERS.LOG\r\n"
    lst = example("data/NETWORKS.LST")
    log = example("data/CALLERS.LOG")
    for network in [b"1", b"2", b"3", b"4", b"5"]:
        net = example("data/NET." + network.decode()) if network != b"4" else b""
        body = string(network) + string(b"") + string(lst) + string(net) + string(log)
        for road, name in [(2, "check"), (1, "force")]:
            # The road is the last byte, the settings choice the one before.
            write("check_run", "%s-%s" % (name, network.decode()), body + bytes([0, road]))
        write("check_run", "raw-settings-" + network.decode(),
              string(network) + string(settings) + string(lst) + string(net) + string(log) +
              bytes([1, 2]))
    answers = b"c:\\bbs\\data\ny\nc:\\bbs\\data\\callers.log\ny\n\n"
    write("check_run", "config-new",
          string(b"") + string(b"") + string(b"") + string(b"") + string(b"") + answers +
          bytes([1, 0]))
    write("check_run", "config-change",
          string(b"") + string(b"") + string(b"") + string(b"") + string(b"") +
          b"y\nx:\\data\ny\ny\n\"a,b\"\ny\n\n" + bytes([0, 0]))


def main():
    readers()
    line_search()
    ask_text()
    file_names()
    check_run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
