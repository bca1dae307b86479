// Answers about the stored keys of one column (an establishment's code, a professional's)
// kept by one thread of a pass: a pass meets the same few keys in row after row, in no
// order, and a key's stored bytes read as two words find their answer in a probe or two,
// without trimming, decoding or looking the key up again.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace reports {

template <class V>
class KeyMemo {
public:
    static constexpr int kLongest = 16;
    static constexpr bool fits(int length) { return length >= 0 && length <= kLongest; }

    // The answer for the key of `length` stored bytes at `p` (the same length at every
    // call): the one remembered, or answer() remembered.
    template <class Answer>
    V get(const char* p, int length, Answer&& answer) {
        uint64_t lo, hi;
        pack(p, length, lo, hi);
        // Rows come in runs of one key (records are received by establishment).
        if (used_ > 0 && lo == lastLo_ && hi == lastHi_) return last_;
        last_ = find(lo, hi, answer);
        lastLo_ = lo;
        lastHi_ = hi;
        return last_;
    }

    size_t size() const { return used_; }

private:
    struct Slot {
        uint64_t lo = 0, hi = 0;
        V value{};
        bool used = false;
    };
    std::vector<Slot> slots_;
    size_t used_ = 0;
    int shift_ = 64;   // 64 less the bits of the slot count
    uint64_t lastLo_ = 0, lastHi_ = 0;
    V last_{};

    template <class Answer>
    V find(uint64_t lo, uint64_t hi, Answer&& answer) {
        if (slots_.empty()) {
            slots_.resize(16);
            shift_ = 60;
        }
        size_t s = slotOf(lo, hi);
        for (;; s = (s + 1) & (slots_.size() - 1)) {
            const Slot& x = slots_[s];
            if (!x.used) break;
            if (x.lo == lo && x.hi == hi) return x.value;
        }
        const V v = answer();
        if (2 * (used_ + 1) > slots_.size()) {
            grow();
            s = slotOf(lo, hi);
            while (slots_[s].used) s = (s + 1) & (slots_.size() - 1);
        }
        slots_[s] = Slot{lo, hi, v, true};
        ++used_;
        return v;
    }

    static uint64_t load(const char* p, int n) {
        uint64_t v = 0;
        std::memcpy(&v, p, static_cast<size_t>(n));
        return v;
    }
    // Every byte of the key in the two words, read a word at a time where there are words.
    static void pack(const char* p, int n, uint64_t& lo, uint64_t& hi) {
        hi = 0;
        if (n >= 8) {
            lo = load(p, 8);
            // The last eight bytes, shifted so that only those past the first word stay.
            if (n > 8) hi = load(p + n - 8, 8) >> (8 * (16 - n));
            return;
        }
        if (n >= 4) {
            // Two words of four that overlap where the key is shorter than eight.
            lo = load(p, 4) | load(p + n - 4, 4) << (8 * (n - 4));
            return;
        }
        lo = 0;
        for (int i = 0; i < n; ++i) lo |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    // The slot from the top bits of one product, which every bit of both words reaches:
    // codes that differ in their last characters only are the usual case.
    size_t slotOf(uint64_t lo, uint64_t hi) const {
        return static_cast<size_t>(((lo ^ (hi * 0x9E3779B97F4A7C15ull)) * 0xC4CEB9FE1A85EC53ull) >> shift_);
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.size() * 2, Slot{});
        --shift_;
        for (const Slot& o : old) {
            if (!o.used) continue;
            size_t s = slotOf(o.lo, o.hi);
            while (slots_[s].used) s = (s + 1) & (slots_.size() - 1);
            slots_[s] = o;
        }
    }
};

}  // namespace reports
