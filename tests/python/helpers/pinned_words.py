"""Words of every user of the stream under a pinned key and clock (run with
helpers/pin_stream.c preloaded, and OSTREL_STREAM_KERNEL naming the kernel):

    python -m helpers.pinned_words

Prints one JSON object: the kernel and its primitive, and for each kind of draw
the words it handed out (unit doubles as the words' top 53 bits)."""

import json

import numpy as np

import ostrel
from ostrel import _bridges

N = 100_000
# Words of a long draw: more than a full refill of a buffer (16384 words), so that it
# comes straight from one fresh stream fill.
LONG = 20_000


def words_of_units(units):
    return [int(u * 2.0**53) for u in units]


def main():
    name, primitive = _bridges.stream_kernel()
    out = {"kernel": name, "primitive": primitive}
    # A fresh process: nothing buffered yet. Refills take 64 words, then 128.
    bg = ostrel.BitGenerator()
    out["buffered"] = bg.random_raw(10).tolist() + bg.random_raw(60).tolist()
    out["getrandbits"] = list(
        np.frombuffer(ostrel.Random().getrandbits(64 * LONG).to_bytes(8 * LONG, "little"), np.uint64).tolist()
    )
    out["bytes"] = list(np.frombuffer(ostrel.Generator().bytes(8 * LONG + 5)[: 8 * LONG], np.uint64).tolist())
    for threads in (1, 2, 4):
        ostrel.set_threads(threads)
        out[f"random_raw {threads}"] = ostrel.BitGenerator().random_raw(N).tolist()
        words = np.empty(N, np.uint64)
        _bridges.fill_words(words)
        out[f"fill_words {threads}"] = words.tolist()
        out[f"integers {threads}"] = (
            ostrel.Generator().integers(0, 2**64, size=N, dtype=np.uint64, endpoint=False).tolist()
        )
        out[f"random {threads}"] = words_of_units(ostrel.Generator().random(N))
    print(json.dumps(out))


if __name__ == "__main__":
    main()
