"""python -m ostrel: a short tour of the library's draws."""

import ostrel


def main() -> int:
    print(f"ostrel {ostrel.__version__}: {ostrel.__algorithm__}")
    print("random()          ", ostrel.random())
    print("random_uint64()   ", ostrel.random_uint64())
    print("randint(1, 6)     ", [ostrel.randint(1, 6) for _ in range(10)])
    print("uniform(-1, 1)    ", ostrel.uniform(-1.0, 1.0))
    print("gauss(0, 1)       ", ostrel.gauss(0.0, 1.0))
    print("random_bytes(8)   ", ostrel.random_bytes(8).hex())
    items = ["rock", "paper", "scissors", "lizard", "spock"]
    print("choice            ", ostrel.choice(items))
    print("sample(k=3)       ", ostrel.sample(items, 3))
    deck = list(range(10))
    ostrel.shuffle(deck)
    print("shuffle(0..9)     ", deck)
    for name, args in [("exponential", ()), ("gamma", (2.0,)), ("beta", (2.0, 5.0)),
                       ("poisson", (4.0,)), ("student_t", (3.0,)), ("dirichlet", ([1.0, 1.0, 1.0],))]:
        if hasattr(ostrel, name):
            print(f"{name + str(args):18}", getattr(ostrel, name)(*args))
    g = ostrel.OstrelCore()
    print("random_batch(5)   ", g.random_batch(5))
    s = g.get_stats()
    print(f"stats: calls={s.calls} batch_size={s.batch_size} cache_hits={s.cache_hits} "
          f"cache_misses={s.cache_misses} source={s.entropy_source!r} algorithm={s.algorithm!r}")
    print("cuda.is_available()", ostrel.cuda.is_available())
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
