"""Several Python threads drawing at once, a fixed number of rounds each: module functions,
a shared generator, generators of their own and thread-local objects. Nothing
crashes, and every generator's counters match the calls made on it."""

import threading

from ostrel import _c_core

ROUNDS = 200  # per thread, of 50 draws of each kind: the threads interleave for about a second


def test_concurrent_use_keeps_counters_consistent():
    shared = _c_core.OstrelCore()
    shared.reset_stats()
    start = threading.Barrier(4)
    errors = []
    shared_calls = [0] * 4
    own_ok = [False] * 4

    def worker(k):
        try:
            own = _c_core.OstrelCore()
            own.reset_stats()
            own_calls = 0
            tl = _c_core.integrations.TorchGenerator()
            ai = _c_core.ai.AIRandom(rng=shared)
            start.wait()
            for _ in range(ROUNDS):
                for _ in range(50):
                    shared.random()
                    own.random()
                    _c_core.random()
                    _c_core.gauss(0.0, 1.0)
                    x = [1, 2, 3]
                    _c_core.shuffle(x)
                shared_calls[k] += 50
                own_calls += 50
                shared_calls[k] += len(ai.dropout_mask(7))
                assert tl.rand(16).shape == (16,)
                assert _c_core.randint(0, 9) in range(10)
            own_ok[k] = own.get_stats().cache_hits == own_calls
        except Exception as e:  # reported below; a thread cannot fail the test itself
            errors.append(repr(e))

    threads = [threading.Thread(target=worker, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    assert not any(t.is_alive() for t in threads)
    assert errors == []
    assert all(own_ok)
    assert shared.get_stats().cache_hits == sum(shared_calls)
