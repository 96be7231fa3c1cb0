#pragma once
// The page build embedded in the program: brotli-compressed files in a minimal perfect
// hash table keyed by path ("index.html", "assets/app.js"), generated at build time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvel::shell {

struct embedded_asset {
    std::string_view key;
    const unsigned char* data;  // brotli stream
    std::size_t size;
    std::size_t original_size;
};

struct asset_table {
    const embedded_asset* slots;
    std::size_t slot_count;
    const std::uint32_t* seeds;  // one per bucket
    std::size_t bucket_count;
};

// The table of this program and its 32 × 32 window icon (PNG); both generated.
const asset_table& embedded_assets();
std::string_view embedded_icon_png();

// The asset stored under exactly `key`, or null.
const embedded_asset* find_asset(const asset_table& table, std::string_view key);

result<std::string> decompress_asset(const embedded_asset& asset);

struct served_asset {
    std::string key;  // the key that answered
    std::string content_type;
    std::string body;
};

// Answers a request path of the app's origin with the asset rules of asset_candidates(),
// passing over the chat frame's files; fails only when even "index.html" is missing or an
// asset does not decompress.
result<served_asset> serve_asset(const asset_table& table, std::string_view request_path);

}  // namespace korvel::shell
