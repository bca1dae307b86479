/*
 * Maps short codes to numbers by linear probing in a table whose size is a power of two, so `&
 * mask_` gives the slot. Each key is packed into two zero-padded words and compared together with
 * its length. add keeps at least half of the slots free, so every search meets a free one and
 * ends. Keys leave only all at once, through clear, so a free slot proves a key absent.
 */
#include "reports/short_keys.h"

#include <bit>
#include <cstring>

namespace reports {
namespace {

static_assert(std::endian::native == std::endian::little, "keys are packed as little-endian words");

struct Packed {
    uint64_t lo = 0, hi = 0;
};

// A key of at most 16 bytes as two words, zero-padded: whole words read where the key
// has them (a look-up of every record packs one).
Packed pack(std::string_view key) {
    Packed p;
    const size_t n = key.size();
    const char* b = key.data();
    if (n >= 8) {
        std::memcpy(&p.lo, b, 8);
        if (n > 8) {
            // The last eight bytes, shifted so that only those past the first word stay.
            uint64_t last;
            std::memcpy(&last, b + n - 8, 8);
            // For n = 10 the word holds bytes 2 to 9; shifting by 8 * 6 = 48 bits leaves bytes 8
            // and 9 at the bottom. For n = 16 the shift is 0.
            p.hi = last >> (8 * (16 - n));
        }
        return p;
    }
    for (size_t i = 0; i < n; ++i) p.lo |= static_cast<uint64_t>(static_cast<unsigned char>(b[i])) << (8 * i);
    return p;
}

uint64_t hash(const Packed& p, size_t length) {
    uint64_t h = (p.lo ^ (length * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    h = (h ^ (h >> 32) ^ p.hi) * 0xC4CEB9FE1A85EC53ull;
    // The slot is taken from the low bits, so the high ones are folded down into them.
    return h ^ (h >> 29);
}

}  // namespace

int ShortKeys::find(std::string_view key) const {
    if (slots_.empty() || key.size() > kLongest) return -1;
    const Packed p = pack(key);
    const auto length = static_cast<int32_t>(key.size());
    for (size_t s = hash(p, key.size()) & mask_;; s = (s + 1) & mask_) {
        const Slot& slot = slots_[s];
        if (slot.length < 0) return -1;
        if (slot.lo == p.lo && slot.hi == p.hi && slot.length == length) return slot.number;
    }
}

int ShortKeys::add(std::string_view key, int number) {
    if (key.size() > kLongest) return -1;
    // With 16 slots the ninth key makes 2 * 9 = 18 and doubles the table; the very first key
    // allocates it.
    if (2 * (used_ + 1) > slots_.size()) grow();
    const Packed p = pack(key);
    const auto length = static_cast<int32_t>(key.size());
    size_t s = hash(p, key.size()) & mask_;
    for (;; s = (s + 1) & mask_) {
        const Slot& slot = slots_[s];
        if (slot.length < 0) break;
        if (slot.lo == p.lo && slot.hi == p.hi && slot.length == length) return slot.number;
    }
    slots_[s] = Slot{p.lo, p.hi, length, number};
    ++used_;
    return number;
}

void ShortKeys::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    for (const Slot& o : old) {
        if (o.length < 0) continue;
        // The mask has changed, so each slot is worked out again. The old keys are distinct, so a
        // free place is all that is looked for.
        size_t s = hash(Packed{o.lo, o.hi}, static_cast<size_t>(o.length)) & mask_;
        while (slots_[s].length >= 0) s = (s + 1) & mask_;
        slots_[s] = o;
    }
}

void ShortKeys::clear() {
    slots_.assign(slots_.size(), Slot{});
    used_ = 0;
}

}  // namespace reports
