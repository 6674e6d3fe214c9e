// AES-256 written out from FIPS-197 byte by byte, for the tests alone: the reference
// the stream's AES kernels are held to (the library itself runs AES only on the
// CPU's AES instructions). Slow and table-driven, which is fine for a reference.
#pragma once

#include <cstdint>
#include <cstring>

namespace aes_reference {

// Computes AES-256 encryption of single 16-byte blocks from arithmetic on bytes alone. Doubling in
// GF(2^8) underlies the general product, the product underlies the search for inverses, and the
// S-box follows from those. An Aes256 object does the slow work once, in its constructor, which
// fills the S-box table and the fifteen round keys; encrypt then only reads them, so one object
// serves many blocks under one key.
inline std::uint8_t xtime(std::uint8_t x) { return static_cast<std::uint8_t>((x << 1) ^ ((x >> 7) * 0x1b)); }

// Shift-and-add product: a doubles each turn while b's bits select which doublings are XORed in.
// For 3 times 3, p becomes 3, a becomes 6, and p ends as 3 ^ 6 = 5.
inline std::uint8_t multiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t p = 0;
    for (; b != 0; b >>= 1, a = xtime(a))
        if (b & 1) p ^= a;
    return p;
}

// The S-box from its definition: the inverse in GF(2^8), then the affine map.
inline std::uint8_t sbox(std::uint8_t x) {
    std::uint8_t inverse = 0;
    // Zero has no inverse, so x = 0 skips the search and keeps inverse 0, which gives 0x63. For x
    // = 1 the inverse is 1 and the result is 0x1f ^ 0x63 = 0x7c.
    for (int y = 1; y < 256 && x != 0; ++y) {
        if (multiply(x, static_cast<std::uint8_t>(y)) == 1) {
            inverse = static_cast<std::uint8_t>(y);
            break;
        }
    }
    auto rotl = [](std::uint8_t v, int n) { return static_cast<std::uint8_t>((v << n) | (v >> (8 - n))); };
    return static_cast<std::uint8_t>(inverse ^ rotl(inverse, 1) ^ rotl(inverse, 2) ^ rotl(inverse, 3) ^
                                     rotl(inverse, 4) ^ 0x63);
}

struct Aes256 {
    std::uint8_t s[256];
    std::uint8_t round_keys[15][16];

    // key must point to 32 readable bytes. They become the first 8 of 60 four-byte words, four
    // words to each of the 15 round keys.
    explicit Aes256(const std::uint8_t* key) {
        for (int i = 0; i < 256; ++i) s[i] = sbox(static_cast<std::uint8_t>(i));
        std::uint8_t w[60][4];
        std::memcpy(w, key, 32);
        std::uint8_t rcon = 1;
        for (int i = 8; i < 60; ++i) {
            std::uint8_t t[4];
            std::memcpy(t, w[i - 1], 4);
            if (i % 8 == 0) {
                // t[0] is overwritten first, so its old value is kept for t[3], the last step of
                // the rotation.
                const std::uint8_t first = t[0];
                t[0] = static_cast<std::uint8_t>(s[t[1]] ^ rcon);
                t[1] = s[t[2]];
                t[2] = s[t[3]];
                t[3] = s[first];
                rcon = xtime(rcon);
            } else if (i % 8 == 4) {
                for (auto& b : t) b = s[b];
            }
            for (int j = 0; j < 4; ++j) w[i][j] = static_cast<std::uint8_t>(w[i - 8][j] ^ t[j]);
        }
        std::memcpy(round_keys, w, sizeof round_keys);
    }

    // in is read in full before out is written, so both may point to the same block.
    void encrypt(const std::uint8_t* in, std::uint8_t* out) const {
        std::uint8_t st[16];
        for (int i = 0; i < 16; ++i) st[i] = in[i] ^ round_keys[0][i];
        for (int round = 1; round <= 14; ++round) {
            std::uint8_t t[16];
            // Bytes lie column by column, and row r is taken from r columns further on: column 3,
            // row 1 reads st[1], from column 0.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) t[4 * c + r] = s[st[4 * ((c + r) % 4) + r]];  // SubBytes, ShiftRows
            if (round != 14) {
                for (int c = 0; c < 4; ++c) {  // MixColumns
                    const std::uint8_t* a = t + 4 * c;
                    // All four results are computed before the copy, since a points into the t
                    // that the copy overwrites.
                    const std::uint8_t m[4] = {
                        static_cast<std::uint8_t>(multiply(a[0], 2) ^ multiply(a[1], 3) ^ a[2] ^ a[3]),
                        static_cast<std::uint8_t>(a[0] ^ multiply(a[1], 2) ^ multiply(a[2], 3) ^ a[3]),
                        static_cast<std::uint8_t>(a[0] ^ a[1] ^ multiply(a[2], 2) ^ multiply(a[3], 3)),
                        static_cast<std::uint8_t>(multiply(a[0], 3) ^ a[1] ^ a[2] ^ multiply(a[3], 2))};
                    std::memcpy(t + 4 * c, m, 4);
                }
            }
            for (int i = 0; i < 16; ++i) st[i] = t[i] ^ round_keys[round][i];
        }
        std::memcpy(out, st, 16);
    }
};

}  // namespace aes_reference
