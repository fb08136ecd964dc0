/*
 * Looks up a key in the packed table and inflates that entry's own Brotli stream into a new vector
 * on every call. A missing key, a decoder that cannot be created, a truncated or corrupt stream
 * and bytes left after the stream all become an empty result, never an exception.
 */
#include "asset_store.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace quorvane::assets {
namespace {

// Lets unique_ptr destroy the decoder state on every return path of brotli_decompress.
struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const noexcept {
        BrotliDecoderDestroyInstance(state);
    }
};

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> input) {
    const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    std::vector<std::uint8_t> output;
    // The compressed size is only a floor; the vector grows as chunks of up to 4096 bytes are
    // appended.
    output.reserve(input.size());
    std::array<std::uint8_t, 4096> chunk{};
    const std::uint8_t* next_in = input.data();
    std::size_t available_in = input.size();
    for (;;) {
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
        // Appends what this round produced before looking at the result, so the bytes written on
        // the final round are kept.
        output.insert(output.end(), chunk.data(), next_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Trailing bytes after the stream mean the entry is not what was packed.
                if (available_in != 0) return std::nullopt;
                return output;
            // The chunk was filled; loop to drain more output.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated stream
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetStore::get(std::string_view key) const {
    const AssetRecord* record = find(m_table, key);
    if (record == nullptr) return std::nullopt;
    // find has already checked that offset plus size lies within the blob, so subspan stays in
    // range.
    return brotli_decompress(m_table.blob.subspan(record->offset, record->size));
}

}  // namespace quorvane::assets
