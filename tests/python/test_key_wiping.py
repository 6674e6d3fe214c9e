"""Key material does not stay in memory: a child draws from every user of the
keyed stream with its keys recorded as the kernel hands them over (a preloaded
getrandom shim), stops, and its whole memory is searched for each key and for
the BLAKE2s state after each key block, the state the stream's blocks start
from: as whole words, halves, and words broadcast over vector lanes."""

import hashlib
import itertools
import os
import signal
import struct
import subprocess
import sys

import numpy as np
import pytest

from conftest import compile_shim, preloading

HERE = os.path.dirname(os.path.abspath(__file__))

IV = (0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19)
SIGMA = (
    (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
    (14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3),
    (11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4),
    (7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8),
    (9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13),
    (2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9),
    (12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11),
    (13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10),
    (6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5),
    (10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0),
)
M32 = 0xFFFFFFFF


def compress(h, block, counter, last):
    """RFC 7693's compression function F on 32-bit words."""
    m = struct.unpack("<16I", block)
    v = list(h) + list(IV)
    v[12] ^= counter
    if last:
        v[14] ^= M32

    def rotr(x, n):
        return ((x >> n) | (x << (32 - n))) & M32

    def g(a, b, c, d, x, y):
        v[a] = (v[a] + v[b] + x) & M32
        v[d] = rotr(v[d] ^ v[a], 16)
        v[c] = (v[c] + v[d]) & M32
        v[b] = rotr(v[b] ^ v[c], 12)
        v[a] = (v[a] + v[b] + y) & M32
        v[d] = rotr(v[d] ^ v[a], 8)
        v[c] = (v[c] + v[d]) & M32
        v[b] = rotr(v[b] ^ v[c], 7)

    for s in SIGMA:
        for i, (a, b, c, d) in enumerate(((0, 4, 8, 12), (1, 5, 9, 13), (2, 6, 10, 14), (3, 7, 11, 15))):
            g(a, b, c, d, m[s[2 * i]], m[s[2 * i + 1]])
        for i, (a, b, c, d) in enumerate(((0, 5, 10, 15), (1, 6, 11, 12), (2, 7, 8, 13), (3, 4, 9, 14))):
            g(a, b, c, d, m[s[8 + 2 * i]], m[s[8 + 2 * i + 1]])
    return [h[i] ^ v[i] ^ v[i + 8] for i in range(8)]


def key_state(key):
    """The state of keyed BLAKE2s-256 after its key block, which every stream block starts from."""
    h = list(IV)
    h[0] ^= 0x01010000 ^ (len(key) << 8) ^ 32
    return compress(h, key.ljust(64, b"\0"), 64, False)


def test_key_state_is_the_state_keyed_blake2s_goes_on_from():
    key, message = os.urandom(32), os.urandom(16)
    digest = compress(key_state(key), message.ljust(64, b"\0"), 64 + 16, True)
    assert struct.pack("<8I", *digest) == hashlib.blake2s(message, key=key).digest()


def patterns(words):
    """8-byte runs that betray a set of secret 32-bit words: consecutive words (whole,
    halves) and a word next to itself (broadcast over lanes, or kept twice)."""
    pairs = {(a, b) for a, b in itertools.pairwise(words)} | {(w, w) for w in words}
    return {a | (b << 32) for a, b in pairs}


def find(memory, words):
    """How many 4-byte-aligned places of `memory` (uint32) start one of the patterns."""
    candidates = np.flatnonzero(np.isin(memory[:-1], np.array(words, dtype=np.uint32)))
    wanted = patterns(words)
    return sum(int(memory[i]) | (int(memory[i + 1]) << 32) in wanted for i in candidates)


# Larger writable mappings are reservations, not data (AddressSanitizer's shadow).
LARGEST_MAPPING = 1 << 30


def memory_of(pid):
    """Every readable, writable mapping of a stopped process, as uint32 arrays."""
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for line in maps:
            fields = line.split()
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if not fields[1].startswith("rw") or end - start > LARGEST_MAPPING:
                continue
            try:
                mem.seek(start)
                data = mem.read(end - start)
            except OSError:
                continue
            yield np.frombuffer(data[: len(data) // 4 * 4], dtype=np.uint32)


@pytest.fixture(scope="module")
def shim(tmp_path_factory):
    return compile_shim(tmp_path_factory, "record_keys")


def test_no_key_and_no_key_state_is_left_in_memory(shim, tmp_path):
    log = tmp_path / "keys"
    child = subprocess.Popen(
        [sys.executable, "-m", "helpers.keyed_draws", str(log)], cwd=HERE, env=preloading(shim), stdout=subprocess.PIPE
    )
    try:
        marker = bytes.fromhex(child.stdout.readline().decode())
        _, status = os.waitpid(child.pid, os.WUNTRACED)
        assert os.WIFSTOPPED(status)
        keys = [k for k in (log.read_bytes()[i : i + 32] for i in range(0, log.stat().st_size, 32))]
        assert len(keys) >= 5  # one key at least for each kind of draw
        secrets = {"marker": list(struct.unpack("<8I", marker))}
        for n, key in enumerate(keys):
            secrets[f"key {n}"] = list(struct.unpack("<8I", key))
            secrets[f"key state {n}"] = key_state(key)
        found = {name: 0 for name in secrets}
        for memory in memory_of(child.pid):
            for name, words in secrets.items():
                found[name] += find(memory, words)
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait()
        child.stdout.close()
    # The scan sees what is there (the marker, kept alive by the child); a chance match
    # of one of the ~32 runs per secret at one of ~10^8 places has p < 10^-9.
    assert found.pop("marker") > 0
    assert {name: n for name, n in found.items() if n} == {}
