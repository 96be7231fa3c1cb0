#pragma once
// The hash shared by the asset generator and the lookup: 32-bit FNV-1a over the key,
// started from a per-bucket seed, so the generator can search seeds until every key
// lands in its own slot (hash and displace).
#include <cstdint>
#include <string_view>

namespace korvel::shell {

constexpr std::uint32_t asset_hash(std::string_view key, std::uint32_t seed) noexcept {
    std::uint32_t h = 2166136261u ^ (seed * 0x9E3779B1u);
    for (unsigned char c : key) {
        h ^= c;
        h *= 16777619u;
    }
    // Final avalanche so nearby seeds give unrelated slots.
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return h;
}

}  // namespace korvel::shell
