// The BLAKE2s compression function (RFC 7693, section 3.2).
#include "blake2s.hpp"

namespace ostrel {

// Mixes one 64-byte block into the chain value S->h. The counter t and the flags f are read as
// they stand, so the caller must advance t, and for the last block set f[0], before the call.
void blake2s_compress(blake2s_state* S, const std::uint8_t* block) {
    std::uint32_t m[16];
    std::uint32_t v[16];
    for (int i = 0; i < 16; ++i) m[i] = blake2s_load32(block + 4 * i);
    for (int i = 0; i < 8; ++i) v[i] = S->h[i];
    v[8] = blake2s_iv[0];
    v[9] = blake2s_iv[1];
    v[10] = blake2s_iv[2];
    v[11] = blake2s_iv[3];
    v[12] = S->t[0] ^ blake2s_iv[4];
    v[13] = S->t[1] ^ blake2s_iv[5];
    v[14] = S->f[0] ^ blake2s_iv[6];
    v[15] = S->f[1] ^ blake2s_iv[7];
    for (int r = 0; r < BLAKE2S_ROUNDS; ++r) {
        const std::uint8_t* s = blake2s_sigma[r];
        blake2s_g(&v[0], &v[4], &v[8], &v[12], m[s[0]], m[s[1]]);
        blake2s_g(&v[1], &v[5], &v[9], &v[13], m[s[2]], m[s[3]]);
        blake2s_g(&v[2], &v[6], &v[10], &v[14], m[s[4]], m[s[5]]);
        blake2s_g(&v[3], &v[7], &v[11], &v[15], m[s[6]], m[s[7]]);
        // The four calls above mix the columns of the 4 x 4 state; these mix its diagonals, so
        // every column affects the others by the next round.
        blake2s_g(&v[0], &v[5], &v[10], &v[15], m[s[8]], m[s[9]]);
        blake2s_g(&v[1], &v[6], &v[11], &v[12], m[s[10]], m[s[11]]);
        blake2s_g(&v[2], &v[7], &v[8], &v[13], m[s[12]], m[s[13]]);
        blake2s_g(&v[3], &v[4], &v[9], &v[14], m[s[14]], m[s[15]]);
    }
    for (int i = 0; i < 8; ++i) S->h[i] ^= v[i] ^ v[i + 8];
}

}  // namespace ostrel
