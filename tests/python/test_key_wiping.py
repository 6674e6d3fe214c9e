"""Key material does not stay in memory: a child draws from every user of the
keyed stream with its keys recorded as the kernel hands them over (a preloaded
getrandom shim), stops, and its whole memory is searched for each key and for its
schedule, what the stream's blocks are made from: AES-256's round keys (whole,
halves, broadcast over vector lanes), or the BLAKE2s state after the key block
(whole words, halves, words broadcast over lanes). Once for each stream kernel
this CPU supports."""

import hashlib
import os
import signal
import struct
import subprocess
import sys

import numpy as np
import pytest

from conftest import compile_shim, preloading
from ostrel import _bridges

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


def _xtime(x):
    return ((x << 1) ^ (0x1B if x & 0x80 else 0)) & 0xFF


def _sbox():
    """AES's S-box from its definition: the inverse in GF(2^8), then the affine map."""

    def multiply(a, b):
        p = 0
        while b:
            if b & 1:
                p ^= a
            a, b = _xtime(a), b >> 1
        return p

    def rotl(v, n):
        return ((v << n) | (v >> (8 - n))) & 0xFF

    box = []
    for x in range(256):
        inverse = next((y for y in range(1, 256) if multiply(x, y) == 1), 0)
        box.append(inverse ^ rotl(inverse, 1) ^ rotl(inverse, 2) ^ rotl(inverse, 3) ^ rotl(inverse, 4) ^ 0x63)
    return box


SBOX = _sbox()


def round_keys(key):
    """AES-256's 15 round keys of `key` (FIPS-197, 5.2), each as four 32-bit words in memory order."""
    w = [list(key[4 * i : 4 * i + 4]) for i in range(8)]
    rcon = 1
    for i in range(8, 60):
        t = list(w[i - 1])
        if i % 8 == 0:
            t = [SBOX[t[1]] ^ rcon, SBOX[t[2]], SBOX[t[3]], SBOX[t[0]]]
            rcon = _xtime(rcon)
        elif i % 8 == 4:
            t = [SBOX[b] for b in t]
        w.append([a ^ b for a, b in zip(w[i - 8], t)])
    return [[int.from_bytes(bytes(w[4 * r + c]), "little") for c in range(4)] for r in range(15)]


def test_round_keys_are_aes_256s():
    # FIPS-197, appendix A.3: the last round key of 603deb10...0914dff4.
    key = bytes.fromhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")
    last = b"".join(w.to_bytes(4, "little") for w in round_keys(key)[14])
    assert last.hex() == "fe4890d1e6188d0b046df344706c631e"


def runs(words):
    """The 8-byte runs of secret bytes (32-bit words in memory order) that any copy of
    them holds, whole or in aligned pieces of 8 bytes or more: words 0-1, 2-3, ..."""
    return {words[i] | (words[i + 1] << 32) for i in range(0, len(words) - 1, 2)}


def lane_words(words):
    """A 32-bit word next to itself: what a word broadcast over vector lanes leaves."""
    return {w | (w << 32) for w in words}


def find(memory, wanted, aligned):
    """The 8-byte values of `wanted` that places of `memory` (uint32) start, one entry a
    place: every 4-byte-aligned place, or only the 8-byte-aligned ones when `aligned`.
    One pass over the memory for every value at once."""
    if not wanted:
        return []
    if aligned:
        # As uint64: a list of Python ints would be compared as float64, inexactly.
        words = memory[: len(memory) // 2 * 2].view(np.uint64)
        return [int(w) for w in words[_among(words, np.array(sorted(wanted), dtype=np.uint64))]]
    firsts = np.array(sorted({w & M32 for w in wanted}), dtype=np.uint32)
    candidates = np.flatnonzero(_among(memory[:-1], firsts))
    pairs = (int(memory[i]) | (int(memory[i + 1]) << 32) for i in candidates)
    return [value for value in pairs if value in wanted]


def _among(values, targets):
    """values (uint32 or uint64) that are one of the sorted `targets`, as a mask: a table
    of the targets' low 16 bits lets through a few candidates, then a binary search
    decides each (far faster than np.isin, which sorts the whole memory)."""
    table = np.zeros(1 << 16, dtype=bool)
    table[(targets & 0xFFFF).astype(np.intp)] = True
    low = values.view(np.uint16)[:: values.itemsize // 2]  # little-endian: each value's low half-word
    mask = table[low]
    candidates = np.flatnonzero(mask)
    at = np.minimum(np.searchsorted(targets, values[candidates]), len(targets) - 1)
    mask[candidates] = targets[at] == values[candidates]
    return mask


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


@pytest.mark.parametrize(
    ("faulthandler", "signals"),
    [(False, False), (True, False), (True, True), (False, True)],
    ids=["quiet", "faulthandler", "faulthandler+signals", "signals"],
)
@pytest.mark.parametrize("kernel", [name for name, _, _ in _bridges.stream_kernels()])
def test_no_key_and_no_schedule_is_left_in_memory(shim, tmp_path, kernel, faulthandler, signals):
    # faulthandler gives the main thread an alternate signal stack, on which CPython's
    # handlers run: a signal in the middle of a fill leaves the registers there.
    primitive = {name: (p, ok) for name, p, ok in _bridges.stream_kernels()}[kernel]
    if not primitive[1]:
        pytest.skip(f"{kernel} is not supported by this CPU")
    log = tmp_path / "keys"
    env = dict(preloading(shim), OSTREL_STREAM_KERNEL=kernel)
    env.pop("PYTHONFAULTHANDLER", None)
    child = subprocess.Popen(
        [sys.executable, *(["-X", "faulthandler"] if faulthandler else []), "-m", "helpers.keyed_draws", str(log)]
        + (["signals"] if signals else []),
        cwd=HERE,
        env=env,
        stdout=subprocess.PIPE,
    )
    try:
        marker_hex, arrived = child.stdout.readline().decode().split()
        marker = bytes.fromhex(marker_hex)
        assert (int(arrived) > 0) == signals
        _, status = os.waitpid(child.pid, os.WUNTRACED)
        assert os.WIFSTOPPED(status)
        keys = [k for k in (log.read_bytes()[i : i + 32] for i in range(0, log.stat().st_size, 32))]
        assert len(keys) >= 5  # one key at least for each kind of draw
        # (runs, whether only 8-byte-aligned places are searched), by name.
        secrets = {"marker": (runs(struct.unpack("<8I", marker)), False)}
        for n, key in enumerate(keys):
            secrets[f"key {n}"] = (runs(struct.unpack("<8I", key)), False)
            if primitive[0] == "AES-256-CTR":
                # Round keys 0 and 1 are the key. A round key is a 16-byte vector wherever it
                # is kept (the schedule, a broadcast register, a spill), aligned to 16 bytes
                # at least: its halves stand at 8-byte-aligned places.
                for r, words in enumerate(round_keys(key)[2:], start=2):
                    secrets[f"key {n} round key {r}"] = (runs(words), True)
            else:
                # The BLAKE2s kernels broadcast each word of the state over a vector's lanes.
                secrets[f"key state {n}"] = (runs(key_state(key)) | lane_words(key_state(key)), False)
        found = {name: 0 for name in secrets}
        owners = {True: {}, False: {}}  # by alignment: each 8-byte value, the secrets it belongs to
        for name, (wanted, aligned) in secrets.items():
            for value in wanted:
                owners[aligned].setdefault(value, []).append(name)
        for memory in memory_of(child.pid):
            for aligned, by_value in owners.items():
                for value in find(memory, by_value.keys(), aligned):
                    for name in by_value[value]:
                        found[name] += 1
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait()
        child.stdout.close()
    # The scan sees what is there (the marker, kept alive by the child). A chance match:
    # the child makes 8 keys and has ~3 * 10^7 4-byte places (1.2 * 10^8 under the
    # sanitizers). With BLAKE2s, 8 keys x 16 runs and the marker's 4 at every place:
    # p < 132 * 1.2e8 / 2^64 < 9e-10. With AES, the keys' and marker's 36 runs at every
    # place and 8 x 26 round-key halves at half as many: p < (36 * 1.2e8 + 208 * 6e7) / 2^64 < 1e-9.
    assert found.pop("marker") > 0
    assert {name: n for name, n in found.items() if n} == {}
