"""The command line, run as a user runs it: python -m ostrel ..."""

import base64
import importlib.metadata
import os
import pty
import subprocess
import sys

import pytest

VERSION = importlib.metadata.version("ostrel").encode()


def ostrel(*args):
    return subprocess.run([sys.executable, "-m", "ostrel", *args], capture_output=True, timeout=120)


@pytest.mark.parametrize("args, check", [
    (["bytes", "16"], lambda out: len(bytes.fromhex(out.decode().strip())) == 16),
    (["bytes", "12", "--base64"], lambda out: len(base64.b64decode(out)) == 12),
    (["bytes", "5", "--raw"], lambda out: len(out) == 5),
    (["bytes", "0"], lambda out: out.strip() == b""),
    # 200 rolls miss a face with probability 6 * (5/6)^200 < 1e-15.
    (["int", "1", "6", "-n", "200"], lambda out: {int(x) for x in out.split()} == set(range(1, 7))),
    (["int", "-9223372036854775808", "9223372036854775807"], lambda out: len(out.split()) == 1),
    (["float", "-n", "3"], lambda out: all(0.0 <= float(x) <= 1.0 for x in out.split()) and len(out.split()) == 3),
    (["normal", "--mu", "100", "--sigma", "0.001", "-n", "4"],
     lambda out: all(99.9 < float(x) < 100.1 for x in out.split())),
    (["choice", "red", "green", "-n", "50"], lambda out: set(out.decode().split()) <= {"red", "green"}),
    (["info"], lambda out: b"hash kernel" in out and VERSION in out and b"Linux/Android" in out),
    (["bench", "--number", "2000"], lambda out: b"random.random()" in out and b"ostrel.random()" in out),
    (["bytes", "1K", "--raw"], lambda out: len(out) == 1024),
    (["bytes", "2KiB", "--raw", "--threads", "1"], lambda out: len(out) == 2048),
    (["bytes", "1KB", "--raw"], lambda out: len(out) == 1000),
    (["bytes", "3000", "--base64"], lambda out: len(base64.b64decode(out)) == 3000),
    (["bytes", "1000000", "--hex", "-q"], lambda out: len(bytes.fromhex(out.decode().strip())) == 10**6),
    (["float", "-n", "70000"], lambda out: len(out.split(b"\n")) == 70001 and out.endswith(b"\n")),
    (["int", "0", "1", "-n", "5"], lambda out: out.split(b"\n")[:-1] and set(out.split()) <= {b"0", b"1"}
     and len(out.split(b"\n")) == 6),
    (["choice", "x", "-n", "2"], lambda out: out == b"x\nx\n"),
    (["normal", "-n", "0", "--sigma", "0"], lambda out: out == b""),
    ([], lambda out: b"stats: calls=" in out),
])
def test_commands(args, check):
    proc = ostrel(*args)
    assert proc.returncode == 0, proc.stderr
    assert check(proc.stdout), proc.stdout


@pytest.mark.parametrize("args, message", [
    (["int", "6", "1"], b"a must be <= b"),
    (["normal", "--sigma", "0"], b"sigma must be > 0"),
    (["bytes", "-1"], b"must be >= 0"),
    (["int", "1", "2" + "0" * 20], b"signed 64-bit"),
    (["int", "one", "2"], b"invalid"),
    (["choice"], b"required"),
    (["frobnicate"], b"invalid choice"),
    (["bytes", "3", "--hex", "--raw"], b"not allowed"),
    (["bytes", "99999999999999999999999"], b"too large"),
    (["bytes", "12X"], b"invalid count"),
    (["float", "-n", "lots"], b"invalid count"),
    (["int", "a", "3"], b"invalid integer: 'a'"),
    (["normal", "--mu", "x"], b"invalid number"),
])
def test_bad_arguments_exit_2_with_a_message(args, message):
    proc = ostrel(*args)
    assert proc.returncode == 2
    assert message in proc.stderr and b"Traceback" not in proc.stderr


@pytest.mark.parametrize("command", ["bytes", "int", "float", "normal", "choice", "info", "bench", "tour"])
def test_help_documents_each_command(command):
    proc = ostrel(command, "--help")
    assert proc.returncode == 0 and b"usage: ostrel " + command.encode() in proc.stdout
    assert command.encode() in ostrel("--help").stdout


def test_error_messages_name_no_internal_function():
    assert b"_int64" not in ostrel("int", "a", "3").stderr


def test_a_closed_pipe_ends_quietly_like_the_shells_tools():
    # `seq` and `head` end with SIGPIPE when their reader goes: status 141 in the shell.
    for command in ("float -n 1000000000", "bytes 1G --hex", "int 1 6 -n 1000000000"):
        proc = subprocess.run(["bash", "-c", f"{sys.executable} -m ostrel {command} | head -c 100 >/dev/null;"
                                             " echo ${PIPESTATUS[0]}"], capture_output=True, timeout=120)
        assert proc.stdout.strip() == b"141", (command, proc.stdout, proc.stderr)
        assert b"Traceback" not in proc.stderr


@pytest.mark.skipif(bool(os.environ.get("OSTREL_SANITIZED")), reason="AddressSanitizer's shadow memory")
def test_streaming_bytes_stays_in_constant_memory():
    # 100 MB of output: the process stays near the interpreter's own size.
    code = ("import resource, subprocess, sys; "
            "subprocess.run([sys.executable, '-m', 'ostrel', 'bytes', '100M', '--raw'], stdout=subprocess.DEVNULL, check=True); "
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    peak_kib = int(subprocess.run([sys.executable, "-c", code], capture_output=True, check=True, timeout=120).stdout)
    assert peak_kib < 50 * 1024


@pytest.mark.parametrize("quiet", [False, True])
def test_long_jobs_show_progress_only_on_a_terminal(quiet):
    # Standard error on a pseudo-terminal; standard output discarded. The job runs
    # past a second (2 GiB on one thread), when progress starts.
    master, slave = pty.openpty()
    args = [sys.executable, "-m", "ostrel", "bytes", "2G", "--raw", "--threads", "1"] + (["--quiet"] if quiet else [])
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal closed with the process
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    assert proc.wait(timeout=120) == 0
    if quiet:
        assert shown == b""
    else:
        assert b"bytes/s" in shown and b"s left" in shown and b"2,147,483,648" in shown


def test_no_progress_when_standard_error_is_not_a_terminal():
    proc = subprocess.run([sys.executable, "-m", "ostrel", "bytes", "2G", "--raw", "--threads", "1"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    assert proc.returncode == 0 and proc.stderr == b""
