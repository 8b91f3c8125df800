// Open-addressing hash tables for the VM: object-keyed indexes and the
// symbol table.
#pragma once

#include "iovm.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace iovm {

// Maps objects (by identity) to values; linear probing with backward-shift
// deletion. Keys hash by the marker's first hash value.
template <class V>
class PtrMap {
public:
    // The result points into the table itself, so a later set that grows it, an erase that shifts
    // entries, or clear leaves it stale.
    V *find(IoObject *key) {
        if (entries_.empty()) return nullptr;
        size_t mask = entries_.size() - 1;
        for (size_t i = key->hash1 & mask;; i = (i + 1) & mask) {
            if (entries_[i].key == key) return &entries_[i].value;
            if (!entries_[i].key) return nullptr;
        }
    }

    void set(IoObject *key, V value) {
        // Growing before the table passes three quarters full keeps a null key in it, and that
        // null is what ends the probe loops here, in find and in erase. With 8 slots, 6 entries
        // fit; the next call sees 7 * 4 = 28 > 24 and doubles to 16. This runs even when the key
        // turns out to be present.
        if ((count_ + 1) * 4 > entries_.size() * 3) grow();
        size_t mask = entries_.size() - 1;
        for (size_t i = key->hash1 & mask;; i = (i + 1) & mask) {
            Entry &e = entries_[i];
            if (!e.key) {
                e = Entry{key, std::move(value)};
                count_++;
                return;
            }
            if (e.key == key) {
                e.value = std::move(value);
                return;
            }
        }
    }

    bool erase(IoObject *key) {
        if (entries_.empty()) return false;
        size_t mask = entries_.size() - 1;
        size_t i = key->hash1 & mask;
        while (entries_[i].key != key) {
            if (!entries_[i].key) return false;
            i = (i + 1) & mask;
        }
        size_t j = i;
        while (true) {
            // Empties the hole, then scans on from j for an entry that may fill it. Moving an
            // entry makes its old slot the new hole, and the first null key after that ends the
            // work, so no deletion markers are needed.
            entries_[i] = Entry{};
            while (true) {
                j = (j + 1) & mask;
                if (!entries_[j].key) {
                    count_--;
                    return true;
                }
                size_t home = entries_[j].key->hash1 & mask;
                // True when home lies cyclically after the hole i and up to j, so the entry is
                // still reachable and must stay. With 8 slots, i = 6 and j = 0, home 7 stays,
                // while home 6 moves into the hole because a probe from 6 would stop there.
                bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
                if (!between) break;
            }
            entries_[i] = entries_[j];
            i = j;
        }
    }

    void clear() {
        // Dropping the slots too makes find and erase take their empty exit, and the next set
        // starts again at 8 slots.
        entries_.clear();
        count_ = 0;
    }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    struct Entry {
        IoObject *key = nullptr;
        V value{};
    };

    void grow() {
        std::vector<Entry> old = std::move(entries_);
        // Sizes run 8, 16, 32 and so on; `hash & mask` needs a power of two.
        entries_.assign(old.empty() ? 8 : old.size() * 2, Entry{});
        // The set calls below count the entries again; they cannot grow the table in turn, as it
        // has just doubled.
        count_ = 0;
        for (Entry &e : old)
            if (e.key) set(e.key, std::move(e.value));
    }

    std::vector<Entry> entries_;
    size_t count_ = 0;
};

// The interned symbols, found by their text. The text's hash is kept in the
// symbol's second hash value.
class SymbolTable {
public:
    using TextOf = std::string_view (*)(IoObject *);

    explicit SymbolTable(TextOf textOf) : textOf_(textOf) {}

    // Short texts a byte a step; longer ones eight bytes a step, in four
    // lanes past 32: texts of 100 KB and more are hashed whenever `..` makes one.
    static uint32_t hashText(std::string_view s) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
        size_t n = s.size();
        if (n < 16) {
            uint64_t f = 1469598103934665603ull;
            for (unsigned char c : s) f = (f ^ c) * 1099511628211ull;
            return uint32_t(f ^ (f >> 32));
        }
        constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
        auto word = [](const unsigned char *q) {
            uint64_t w;
            std::memcpy(&w, q, 8);
            return w;
        };
        auto mix = [](uint64_t h, uint64_t w) {
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            return h ^ (h >> 29);
        };
        // The length seeds the hash because the tail is padded with zeros: 16 bytes and the same
        // 16 plus a zero byte would otherwise hash alike.
        uint64_t h = k ^ n;
        if (n >= 32) {
            // Lanes start from different values so that equal words in different lanes mix
            // differently. A text of 45 bytes takes one round of 32, then one word of 8, then a
            // tail of 5.
            uint64_t l[4] = {h, h + k, h + 2 * k, h + 3 * k};
            for (; n >= 32; p += 32, n -= 32)
                for (int i = 0; i < 4; i++) l[i] = mix(l[i], word(p + 8 * i));
            h = mix(mix(mix(l[0], l[1]), l[2]), l[3]);
        }
        for (; n >= 8; p += 8, n -= 8) h = mix(h, word(p));
        uint64_t tail = 0;
        for (size_t i = 0; i < n; i++) tail |= uint64_t(p[i]) << (8 * i);
        h = mix(h, tail);
        h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
        return uint32_t(h ^ (h >> 32));
    }

    // The symbol of text s, whose hashText is h.
    IoObject *find(std::string_view s, uint32_t h) const {
        if (slots_.empty()) return nullptr;
        size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            IoObject *o = slots_[i];
            if (!o) return nullptr;
            // The tomb test must come first, since the marker is not an address that can be read.
            // Comparing hashes next spares most textOf_ calls.
            if (o != tomb() && o->hash2 == h && textOf_(o) == s) return o;
        }
    }

    // Adds a symbol whose text is not in the table yet.
    // h: the text's hashText.
    void insert(IoObject *sym, uint32_t h) {
        // Tombs count towards the load because they do not stop a probe; a table filled with them
        // would have no null to end find. With 32 slots, 2 symbols and 22 tombs, want is 20, so
        // the table is rebuilt at 32 slots without tombs.
        if ((count_ + tombs_ + 1) * 4 > slots_.size() * 3) rehash(count_ * 2 + 16);
        sym->hash2 = h;
        place(sym);
        count_++;
    }

    // A symbol in the table, found by the hash insert kept.
    void erase(IoObject *sym) {
        if (slots_.empty()) return;
        // The hash2 field must be unchanged since insert, or the probe starts at the wrong slot. A
        // symbol that is not found leaves the table as it was.
        uint32_t h = sym->hash2;
        size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            IoObject *o = slots_[i];
            if (!o) return;
            if (o == sym) {
                // A null here would cut off symbols placed further along the same probe run.
                slots_[i] = tomb();
                count_--;
                tombs_++;
                return;
            }
        }
    }

    void clear() {
        slots_.clear();
        count_ = tombs_ = 0;
    }
    size_t size() const { return count_; }

private:
    static IoObject *tomb() { return reinterpret_cast<IoObject *>(uintptr_t(1)); }

    // Leaves count_ to the caller: insert adds one, while rehash moves symbols already counted.
    // Needs a free slot.
    void place(IoObject *sym) {
        size_t mask = slots_.size() - 1;
        size_t i = sym->hash2 & mask;
        while (slots_[i] && slots_[i] != tomb()) i = (i + 1) & mask;
        if (slots_[i] == tomb()) tombs_--;
        slots_[i] = sym;
    }

    void rehash(size_t want) {
        // Finds the smallest power of two, from 16 up, that holds want symbols at three quarters
        // full: want 40 gives 64, as 32 * 3 = 96 is below 160 and 64 * 3 = 192 is not.
        size_t cap = 16;
        while (cap * 3 < want * 4) cap *= 2;
        std::vector<IoObject *> old = std::move(slots_);
        slots_.assign(cap, nullptr);
        tombs_ = 0;
        for (IoObject *o : old)
            if (o && o != tomb()) place(o);
    }

    TextOf textOf_;
    std::vector<IoObject *> slots_;
    size_t count_ = 0, tombs_ = 0;
};

}  // namespace iovm
