// Open-addressing hash tables for the VM: object-keyed indexes and the
// symbol table.
#pragma once

#include "iovm.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace iovm {

// Maps objects (by identity) to values; linear probing with backward-shift
// deletion. Keys hash by the marker's first hash value.
template <class V>
class PtrMap {
public:
    // The pointer goes into the table itself, so a later set, erase or clear can invalidate it.
    // The probe ends because set keeps at least a quarter of the entries empty.
    V *find(IoObject *key) {
        if (entries_.empty()) return nullptr;
        size_t mask = entries_.size() - 1;
        for (size_t i = key->hash1 & mask;; i = (i + 1) & mask) {
            if (entries_[i].key == key) return &entries_[i].value;
            if (!entries_[i].key) return nullptr;
        }
    }

    void set(IoObject *key, V value) {
        // Checked before the search, so even replacing a value may grow the table. Eight entries
        // hold six keys: with six present, 7 * 4 exceeds 8 * 3 and the table doubles. The size
        // stays a power of two, as the mask needs.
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
        // Closes the gap at i by moving back later entries of the run, since an empty entry in the
        // middle would hide the keys behind it.
        size_t j = i;
        while (true) {
            entries_[i] = Entry{};
            while (true) {
                j = (j + 1) & mask;
                if (!entries_[j].key) {
                    count_--;
                    return true;
                }
                size_t home = entries_[j].key->hash1 & mask;
                // An entry stays if its home lies after the gap, up to j, counted around the end.
                // With the gap at 6 and j at 1, home 7 stays, but home 6 moves back because its
                // probe would stop at the gap.
                bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
                if (!between) break;
            }
            entries_[i] = entries_[j];
            i = j;
        }
    }

    void clear() {
        entries_.clear();
        count_ = 0;
    }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    struct Entry {
        // A null key marks an empty entry, so null can't be stored as a key.
        IoObject *key = nullptr;
        V value{};
    };

    // set counts the keys again, hence the reset. It can't grow in turn, as six keys in 16 entries
    // are far below the limit.
    void grow() {
        std::vector<Entry> old = std::move(entries_);
        entries_.assign(old.empty() ? 8 : old.size() * 2, Entry{});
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

    // Bytes are taken unsigned, so text beyond ASCII hashes alike whether or not char is signed.
    // The high half is folded in because the table picks slots by the low bits.
    static uint32_t hashText(std::string_view s) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        return uint32_t(h ^ (h >> 32));
    }

    IoObject *find(std::string_view s) const {
        if (slots_.empty()) return nullptr;
        uint32_t h = hashText(s);
        size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            IoObject *o = slots_[i];
            if (!o) return nullptr;
            // The tomb is no real object, so it must be ruled out before hash2 is read. The hash
            // comparison spares most text comparisons.
            if (o != tomb() && o->hash2 == h && textOf_(o) == s) return o;
        }
    }

    // Adds a symbol whose text is not in the table yet.
    void insert(IoObject *sym) {
        // Tombs count as used, so an empty slot remains to end each probe. The first insert makes
        // 32 slots, which take 24 entries. At the next one, 24 live symbols lead to 128 slots,
        // while 4 live and 20 tombs get a fresh 32 without tombs.
        if ((count_ + tombs_ + 1) * 4 > slots_.size() * 3) rehash(count_ * 2 + 16);
        // Set before place, which reads it. The text must not change while the symbol is in the
        // table, or find and erase would miss it.
        sym->hash2 = hashText(textOf_(sym));
        place(sym);
        count_++;
    }

    void erase(std::string_view s) {
        if (slots_.empty()) return;
        uint32_t h = hashText(s);
        size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            IoObject *o = slots_[i];
            if (!o) return;
            if (o != tomb() && o->hash2 == h && textOf_(o) == s) {
                // A tomb rather than null: symbols further along the same probe must stay
                // reachable.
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

    void place(IoObject *sym) {
        size_t mask = slots_.size() - 1;
        size_t i = sym->hash2 & mask;
        while (slots_[i] && slots_[i] != tomb()) i = (i + 1) & mask;
        // Reusing a tomb takes it off the count; count_ is left to the caller, as rehash places
        // symbols already counted.
        if (slots_[i] == tomb()) tombs_--;
        slots_[i] = sym;
    }

    // Makes room for want symbols within the 3/4 limit and drops the tombs. Positions come from
    // the stored hashes, so no text is read.
    void rehash(size_t want) {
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
