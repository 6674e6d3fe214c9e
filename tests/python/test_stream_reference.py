"""The stream's words, bit for bit, against reference implementations: AES-256 in
counter mode from the `cryptography` package (OpenSSL's), keyed BLAKE2s from hashlib.
Each stream kernel this CPU supports runs in a child with the key and the clock
pinned (helpers/pin_stream.c); the child draws through every user of the stream
(buffer refills, long fills on 1, 2 and 4 threads, Random.getrandbits, the command
line's chunks, Generator's bulk paths with their stretches) and the parent rebuilds
each word from the key, the clock reading and the word's index."""

import hashlib
import json
import os
import struct
import sys

import pytest

from conftest import compile_shim, preloading, run_bounded
from ostrel import _bridges

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = bytes(range(0x40, 0x60))
TAU = 0x0123456789ABCDEF
N = 100_000
LONG = 20_000  # the long draws of helpers/pinned_words.py, past a full refill of a buffer
# Where a bulk draw's stretch of output starts in the stream: stretch `at` (a multiple
# of 64 values) owns the words from (at / 64) * 2**28; a fill splits over threads in
# ranges of at least MIN_SHARE values, each drawn INTERRUPT_STRIDE values at a time.
STRETCH_BITS = 28
MIN_SHARE = 2**14
INTERRUPT_STRIDE = 2**14


def reference(primitive, first, count):
    """Words first .. first + count - 1 of the stream under KEY and TAU."""
    if primitive == "AES-256-CTR":
        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

        block, skip = divmod(first, 2)
        counter = TAU.to_bytes(8, "big") + block.to_bytes(8, "big")
        encryptor = Cipher(algorithms.AES(KEY), modes.CTR(counter)).encryptor()
        stream = encryptor.update(bytes(8 * (skip + count)))
        return list(struct.unpack(f"<{skip + count}Q", stream))[skip:]
    assert primitive == "keyed BLAKE2s"
    block, skip = divmod(first, 4)
    words = []
    while len(words) < skip + count:
        message = block.to_bytes(8, "little") + TAU.to_bytes(8, "little")
        words += struct.unpack("<4Q", hashlib.blake2s(message, key=KEY).digest())
        block += 1
    return words[skip : skip + count]


def stretches(count, threads):
    """(at, n) of each piece of a bulk draw of `count` values, as the fill splits it."""
    used = min(threads if count >= 2 * MIN_SHARE else 1, count // MIN_SHARE)
    if used <= 1:
        ranges = [(0, count)]
    else:
        share = (count // used) & ~63
        ranges = [(k * share, share if k + 1 < used else count - k * share) for k in range(used)]
    for start, length in ranges:
        for done in range(0, length, INTERRUPT_STRIDE):
            yield start + done, min(INTERRUPT_STRIDE, length - done)


def bulk_reference(primitive, count, threads):
    words = []
    for at, n in stretches(count, threads):
        words += reference(primitive, (at // 64) << STRETCH_BITS, n)
    return words


@pytest.fixture(scope="module")
def shim(tmp_path_factory):
    pytest.importorskip("cryptography")
    return compile_shim(tmp_path_factory, "pin_stream")


@pytest.mark.parametrize("kernel", [name for name, _, _ in _bridges.stream_kernels()])
def test_every_user_of_the_stream_hands_out_its_words_exactly(shim, kernel):
    supported = dict((name, ok) for name, _, ok in _bridges.stream_kernels())
    if not supported[kernel]:
        pytest.skip(f"{kernel} is not supported by this CPU")
    env = dict(preloading(shim), OSTREL_STREAM_KERNEL=kernel)
    proc = run_bounded([sys.executable, "-m", "helpers.pinned_words"], 120, text=True, cwd=HERE, env=env)
    assert proc.returncode == 0, proc.stderr
    got = json.loads(proc.stdout)
    assert got["kernel"] == kernel
    primitive = got["primitive"]
    # Each refill takes a fresh key (here the same one): the second starts at word 0 again.
    assert got["buffered"] == reference(primitive, 0, 64) + reference(primitive, 0, 6)
    assert got["getrandbits"] == got["bytes"] == reference(primitive, 0, LONG)
    for threads in (1, 2, 4):
        whole = reference(primitive, 0, N)
        assert got[f"random_raw {threads}"] == whole, threads
        assert got[f"fill_words {threads}"] == whole, threads
        bulk = bulk_reference(primitive, N, threads)
        assert got[f"integers {threads}"] == bulk, threads
        assert got[f"random {threads}"] == [w >> 11 for w in bulk], threads


@pytest.mark.parametrize(
    ("name", "error"),
    [
        ("no such kernel", ValueError),
        ("aes_ni\x00junk", ValueError),  # a name is taken whole, NUL and all
        ("\x00", ValueError),
        ("", ValueError),
        ("AES_NI", ValueError),
        (b"aes_ni", TypeError),
        (None, TypeError),
    ],
)
def test_a_stream_kernel_is_chosen_by_its_whole_name(name, error):
    before = _bridges.stream_kernel()
    with pytest.raises(error):
        _bridges.use_stream_kernel(name)
    assert _bridges.stream_kernel() == before
    _bridges.use_stream_kernel(before[0])
    assert _bridges.stream_kernel() == before
