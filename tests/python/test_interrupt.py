"""Ctrl-C in Ostrel's long calls: a real SIGINT stops each of them early (each is
sized to run for seconds), and the generator stays usable (in a child process)."""

from conftest import run_helper


def test_ctrl_c_interrupts_long_calls():
    out = run_helper("ctrl_c")
    delays = dict(line.rsplit(" ", 1) for line in out.splitlines())
    assert len(delays) == 23
    assert [name for name, delay in delays.items() if delay == "finished"] == [], delays
