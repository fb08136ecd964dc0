/*
 * Builds the asset table at build time. Keys are first checked for duplicates, then a
 * hash-and-displace search gives each key its own slot, and finally each file is compressed on its
 * own and appended to the blob, its offset and size stored in that slot. Any failure, whether a
 * duplicate key, failed compression, a blob past 32-bit offsets or an exhausted seed range, throws
 * std::runtime_error.
 */
#include "packer.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "perfect_hash.hpp"

namespace quorvane::assets {
namespace {

std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& input, int quality) {
    std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
    if (size == 0) size = input.size() + 1024;
    std::vector<std::uint8_t> out(size);
    // size goes in as the buffer capacity and comes back as the bytes written, hence the resize
    // below.
    if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, input.size(),
                               input.data(), &size, out.data())) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(size);
    return out;
}

// Hash and displace: keys are grouped into buckets by a first hash; the largest buckets are
// placed first, each with the first seed that sends all of its keys to free slots.
std::vector<std::uint32_t> find_displacements(const std::vector<std::string>& keys,
                                              std::size_t slot_count,
                                              std::vector<std::size_t>& slot_of_key) {
    // Half as many buckets as keys, at least one: 10 keys give 5 buckets over the 12 slots pack
    // chooses.
    const std::size_t bucket_count = std::max<std::size_t>(1, keys.size() / 2);
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        buckets[hash_key(keys[i], 0) % bucket_count].push_back(i);
    }
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    // Largest buckets go first, while most slots are still free; the stable sort keeps equal sizes
    // in index order, so the same input always gives the same table.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return buckets[a].size() > buckets[b].size();
    });

    std::vector<std::uint32_t> displacements(bucket_count, 0);
    std::vector<bool> taken(slot_count, false);
    slot_of_key.assign(keys.size(), 0);
    for (const std::size_t b : order) {
        if (buckets[b].empty()) continue;
        // Seed 0 is the first-level hash, so the search starts at 1; the counter returning to 0
        // means every 32-bit seed was tried.
        for (std::uint32_t seed = 1;; ++seed) {
            if (seed == 0) throw std::runtime_error("no perfect hash found for the asset keys");
            std::vector<std::size_t> slots;
            bool fits = true;
            for (const std::size_t k : buckets[b]) {
                const std::size_t slot = hash_key(keys[k], seed) % slot_count;
                // A slot must be free of earlier buckets and not claimed twice within this bucket.
                if (taken[slot] || std::ranges::find(slots, slot) != slots.end()) {
                    fits = false;
                    break;
                }
                slots.push_back(slot);
            }
            if (!fits) continue;
            // Slots are committed only once the whole bucket fits.
            for (std::size_t i = 0; i < slots.size(); ++i) {
                taken[slots[i]] = true;
                slot_of_key[buckets[b][i]] = slots[i];
            }
            displacements[b] = seed;
            break;
        }
    }
    return displacements;
}

}  // namespace

PackedAssets pack(const std::vector<SourceFile>& files, int quality) {
    PackedAssets packed;
    for (const auto& file : files) packed.keys.push_back(file.key);
    {
        // Checked on a sorted copy, because the order of keys ties each key to its file by index.
        auto sorted = packed.keys;
        std::ranges::sort(sorted);
        if (std::ranges::adjacent_find(sorted) != sorted.end()) {
            throw std::runtime_error("duplicate asset key");
        }
    }

    // A little slack over one slot per key keeps the displacement search short.
    const std::size_t slot_count = std::max<std::size_t>(1, files.size() + files.size() / 4);
    std::vector<std::size_t> slot_of_key;
    packed.displacements = find_displacements(packed.keys, slot_count, slot_of_key);
    // Slots left unused keep an empty key, which find treats as absent.
    packed.slots.assign(slot_count, AssetRecord{{}, 0, 0});

    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto compressed = brotli_compress(files[i].bytes, quality);
        // Offsets and sizes are stored as 32-bit values, so the whole blob must fit in them.
        if (packed.blob.size() + compressed.size() > UINT32_MAX) {
            throw std::runtime_error("assets exceed 4 GiB");
        }
        // The record's key views the string in packed.keys, which is complete and no longer grows,
        // so the view stays valid, also across a move.
        packed.slots[slot_of_key[i]] =
            AssetRecord{packed.keys[i], static_cast<std::uint32_t>(packed.blob.size()),
                        static_cast<std::uint32_t>(compressed.size())};
        packed.blob.insert(packed.blob.end(), compressed.begin(), compressed.end());
    }
    return packed;
}

}  // namespace quorvane::assets
