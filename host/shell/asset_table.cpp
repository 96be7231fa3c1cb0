#include "shell/asset_table.h"

#include <brotli/decode.h>

#include "shell/asset_hash.h"
#include "shell/asset_path.h"
#include "shell/chat_frame.h"

namespace korvel::shell {

const embedded_asset* find_asset(const asset_table& table, std::string_view key) {
    if (table.slot_count == 0 || table.bucket_count == 0) return nullptr;
    std::uint32_t seed = table.seeds[asset_hash(key, 0) % table.bucket_count];
    const embedded_asset& slot = table.slots[asset_hash(key, seed) % table.slot_count];
    return slot.key == key ? &slot : nullptr;
}

result<std::string> decompress_asset(const embedded_asset& asset) {
    std::string out(asset.original_size, '\0');
    std::size_t decoded = out.size();
    auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
    if (BrotliDecoderDecompress(asset.size, asset.data, &decoded, dst) != BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != asset.original_size)
        return fail("embedded asset is corrupt: " + std::string(asset.key));
    return out;
}

result<served_asset> serve_asset(const asset_table& table, std::string_view request_path) {
    for (const auto& key : asset_candidates(request_path)) {
        // The chat frame's document on the app's origin would run the widget beside the bridge.
        if (is_chat_frame_file(key)) continue;
        const embedded_asset* asset = find_asset(table, key);
        if (!asset) continue;
        auto body = decompress_asset(*asset);
        if (!body) return std::move(body).take_error();
        return served_asset{key, std::string(content_type_for(key)), std::move(body).value()};
    }
    return fail("embedded assets have no index.html");
}

}  // namespace korvel::shell
