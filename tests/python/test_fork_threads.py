"""Values never repeat across fork; generators of exited threads are refused."""

import os
import sys

import pytest

from conftest import HERE, preloading, run_bounded, run_helper, run_python


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
def test_parent_and_child_draw_different_values_after_fork():
    # In a fresh interpreter, which runs no other thread when it forks.
    out = run_python("""
        import os
        from ostrel import _c_core

        def draw_all(g):
            return (
                [_c_core.random() for _ in range(100)],
                [_c_core.gauss(0.0, 1.0) for _ in range(3)],
                [g.random() for _ in range(100)],
                [g.gauss(0.0, 1.0) for _ in range(3)],
                [_c_core.get_thread_local_instance().random() for _ in range(100)],
            )

        g = _c_core.OstrelCore()
        _c_core.gauss(0.0, 1.0)  # leave a Gaussian spare waiting on both generators
        g.gauss(0.0, 1.0)
        _c_core.get_thread_local_instance().random()
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            os.write(w, repr(draw_all(g)).encode())
            os._exit(0)
        os.close(w)
        chunks = []
        while chunk := os.read(r, 65536):
            chunks.append(chunk)
        _, status = os.waitpid(pid, 0)
        child = eval(b"".join(chunks).decode())
        parent = draw_all(g)
        print(os.WEXITSTATUS(status), all(not set(a) & set(b) for a, b in zip(parent, child)))
        """)
    assert out.split() == ["0", "True"]


def test_thread_local_instance_of_an_exited_thread_is_refused():
    out = run_python("""
        import threading
        from ostrel import _c_core
        box = {}
        def work():
            box["g"] = _c_core.get_thread_local_instance()
            box["g"].random()
        t = threading.Thread(target=work); t.start(); t.join()
        for call in (lambda: box["g"].random(), lambda: box["g"].get_stats(),
                     lambda: _c_core.distributions.normal(box["g"])):
            try:
                call()
            except RuntimeError as e:
                print("refused:", e)
            else:
                print("used a dead generator")
        """)
    lines = out.strip().splitlines()
    assert len(lines) == 3 and all(line.startswith("refused: ") and "exited" in line for line in lines), out


def test_thread_local_instance_used_from_another_live_thread():
    out = run_python("""
        import threading
        from ostrel import _c_core
        g = _c_core.get_thread_local_instance()
        results = []
        t = threading.Thread(target=lambda: results.append(g.random())); t.start(); t.join()
        print(0.0 <= results[0] <= 1.0)
        """)
    assert out.strip() == "True"


def test_refusal_does_not_race_with_thread_exit():
    # join() returns before the OS thread runs its exit destructors; a refusal
    # checked only against those destructors once let a call reach a generator
    # that was being destroyed. Every object must be refused right after join().
    out = run_python("""
        import threading
        from ostrel import _c_core
        refused = 0
        for _ in range(200):
            box = {}
            def work():
                box["t"] = _c_core.integrations.TorchGenerator()
                box["g"] = _c_core.get_thread_local_instance()
            t = threading.Thread(target=work); t.start(); t.join()
            for call in (lambda: box["t"].rand(8), lambda: box["g"].random()):
                try:
                    call()
                except RuntimeError:
                    refused += 1
        print(refused)
        """)
    assert out.strip() == "400"


@pytest.mark.parametrize("delay_ms", [1, 5, 10, 25, 50])
def test_fork_during_the_first_array_call_does_not_hang_the_child(delay_ms):
    assert run_helper("fork_during_first_array", str(delay_ms)).strip() == "7"


@pytest.mark.skipif(not hasattr(os, "fork"), reason="needs fork")
@pytest.mark.parametrize(
    "call",
    [
        "random_raw",
        "getrandbits",
        "randbytes",
        "fill_words",
        "random_uint64_batch",
        "Generator.random",
        "Generator.integers",
    ],
)
@pytest.mark.parametrize("late", [False, True], ids=["", "late workers"])
def test_a_child_forked_in_the_middle_of_a_fill_has_words_of_its_own(call, late, late_threads):
    # A signal handler forks while the fill polls, at 1, 2 and 4 threads: the child
    # does not go on with its parent's words and returns no memory it did not fill.
    # With workers that start late, the fork falls while the caller waits for them.
    args = [sys.executable, "-m", "helpers.fork_during_fill", call] + (["late"] if late else [])
    env = preloading(late_threads) if late else None
    proc = run_bounded(args, 240, text=True, cwd=HERE, env=env)
    assert proc.returncode == 0, proc.stderr
    lines = [line.split() for line in proc.stdout.splitlines()]
    assert lines == [[threads, "True", "0", "0", "0"] for threads in (("2", "4") if late else ("1", "2", "4"))]
