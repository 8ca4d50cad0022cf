/*
 * Compresses and expands bytes with back references into a 4096-byte ring, coding literals and
 * match lengths with an adaptive Huffman tree. lzhufUnpack decodes each symbol through a Tree: a
 * literal byte is written out, while a length symbol is followed by a 12-bit distance whose upper
 * 6 bits use the fixed prefix code of UpperCodes and whose lower 6 bits are plain. lzhufPack finds
 * greedy matches through hash chains and emits the same symbols through its own Tree. Both sides
 * update their tree after every symbol in the same way, so they stay in step only while they see
 * the same symbol sequence, starting from a fresh tree.
 */
#include "images/lzhuf.h"

#include <algorithm>
#include <array>

namespace df {
namespace {

constexpr int kRing = 4096;
constexpr int kMaxMatch = 60;
constexpr int kMinMatch = 3;
// The unpacker's ring starts filled with spaces up to here, so a match may copy bytes from before
// the output begins; the packer only ever refers back into its own data.
constexpr int kRingStart = kRing - kMaxMatch;  // where writing starts; the spaces end there
// Symbols 0..255 are literal bytes, 256..313 match lengths 3..60.
constexpr int kSymbols = 256 + kMaxMatch - kMinMatch + 1;  // 314
constexpr int kNodes = kSymbols * 2 - 1;                    // 627; a node >= kNodes in son_ is a leaf
constexpr int kRoot = kNodes - 1;
// When the root's count, the sum of every leaf's, reaches this, update halves all counts first
// (rebuild), which keeps them below the 0xFFFF sentinel.
constexpr unsigned kMaxCount = 0x8000;

// The adaptive Huffman tree. Nodes are kept in order of count; the two
// children of node n are son_[n] (bit 0) and son_[n] + 1 (bit 1).
class Tree {
public:
    // Every symbol starts with count 1 at leaf positions 0..313; positions 0 and 1, 2 and 3, and
    // so on are then paired into internal nodes 314..626, so a node's children sit at an even
    // position and the one after it.
    Tree() {
        for (int i = 0; i < kSymbols; ++i) {
            count_[i] = 1;
            son_[i] = i + kNodes;
            parent_[i + kNodes] = i;
        }
        for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
            count_[j] = count_[i] + count_[i + 1];
            son_[j] = i;
            parent_[i] = parent_[i + 1] = j;
        }
        count_[kNodes] = 0xFFFF;  // stops the search for a node to swap with
        // The update loop climbs until it reaches position 0, so the root's parent set to 0 ends
        // it there.
        parent_[kRoot] = 0;
    }

    template <class NextBit>
    int decode(NextBit nextBit) {
        // A son_ below kNodes names the first of a node's two child positions, and the bit picks
        // it or the next; a son_ of kNodes or more is the leaf of symbol son_ - kNodes.
        int n = son_[kRoot];
        while (n < kNodes) n = son_[n + nextBit()];
        const int symbol = n - kNodes;
        // Updating after each symbol, as encode does, keeps a decoder's tree equal to the
        // encoder's.
        update(symbol);
        return symbol;
    }

    // The symbol's code, root first, as bits of `path` with its length.
    template <class PutBit>
    void encode(int symbol, PutBit putBit) {
        std::array<int, kNodes> path;
        int length = 0;
        // A node's bit is its position's parity, since children sit at an even position and the
        // odd one after it; the walk collects bits leaf first, so they are sent in reverse.
        for (int n = parent_[symbol + kNodes]; n != kRoot; n = parent_[n]) path[length++] = n & 1;
        while (length > 0) putBit(path[--length]);
        update(symbol);
    }

private:
    // Adds one to the count at the leaf's position and at each node above it; a count that
    // outgrows the next position's is swapped, with its subtree, to keep counts rising along the
    // array.
    void update(int symbol) {
        if (count_[kRoot] == kMaxCount) rebuild();
        int n = parent_[symbol + kNodes];
        do {
            const unsigned k = ++count_[n];
            // Out of order: swap n with the last node of a lower count.
            if (k > count_[n + 1]) {
                int l = n + 1;
                // Stops at the first position whose count is at least k, and the sentinel at
                // count_[kNodes] bounds the scan; the position before that is the last one with a
                // lower count.
                while (k > count_[++l]) {
                }
                --l;
                count_[n] = count_[l];
                count_[l] = k;
                // Only the son_ entries trade places, so the parents of what each position holds
                // are re-pointed: both children of an internal node, or the leaf's own entry.
                const int i = son_[n];
                parent_[i] = l;
                if (i < kNodes) parent_[i + 1] = l;
                const int j = son_[l];
                son_[l] = i;
                parent_[j] = n;
                if (j < kNodes) parent_[j + 1] = n;
                son_[n] = j;
                n = l;
            }
            n = parent_[n];
        } while (n != 0);
    }

    // Halves the leaves' counts and builds the tree again from them.
    void rebuild() {
        int j = 0;
        for (int i = 0; i < kNodes; ++i)
            if (son_[i] >= kNodes) {
                // Rounding up keeps every leaf count at least 1.
                count_[j] = (count_[i] + 1) / 2;
                son_[j] = son_[i];
                ++j;
            }
        // Each new internal node sums the next two positions and is inserted where its count keeps
        // the array in order, shifting later counts and sons up by one.
        for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
            const unsigned c = count_[i] + count_[i + 1];
            count_[n] = c;
            int k = n - 1;
            while (c < count_[k]) --k;
            ++k;
            std::copy_backward(count_.begin() + k, count_.begin() + n, count_.begin() + n + 1);
            count_[k] = c;
            std::copy_backward(son_.begin() + k, son_.begin() + n, son_.begin() + n + 1);
            son_[k] = i;
        }
        // Parents are set last, since the insertions moved nodes.
        for (int i = 0; i < kNodes; ++i) {
            const int k = son_[i];
            parent_[k] = i;
            if (k < kNodes) parent_[k + 1] = i;
        }
    }

    std::array<unsigned, kNodes + 1> count_{};
    std::array<int, kNodes + kSymbols> parent_{};
    std::array<int, kNodes> son_{};
};

// The prefix code of a distance's upper 6 bits: 1 code of 3 bits, 3 of 4,
// 8 of 5, 12 of 6, 24 of 7 and 16 of 8, in order of value. For each 8-bit
// window of the stream, the value it starts with and that code's length.
struct UpperCodes {
    std::array<std::uint8_t, 256> value{}, length{};
    std::array<std::uint8_t, 64> first{};  // each value's code, as the first window that starts with it
    UpperCodes() {
        static constexpr std::array<std::pair<int, int>, 6> kGroups{{{3, 1}, {4, 3}, {5, 8}, {6, 12}, {7, 24}, {8, 16}}};
        int window = 0, v = 0;
        for (const auto& [bits, codes] : kGroups)
            for (int c = 0; c < codes; ++c, ++v) {
                // Value 0's code is 000, so windows 0..31 start with it and first[0] = 0; value
                // 1's is 0010, covering windows 32..47. The six groups fill exactly 256 windows
                // and 64 values.
                first[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(window);
                for (int w = 0; w < 1 << (8 - bits); ++w, ++window) {
                    value[static_cast<std::size_t>(window)] = static_cast<std::uint8_t>(v);
                    length[static_cast<std::size_t>(window)] = static_cast<std::uint8_t>(bits);
                }
            }
    }
};

const UpperCodes& upperCodes() {
    static const UpperCodes codes;
    return codes;
}

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> in) : in_(in) {}
    // The next bit; 0 past the end.
    int bit() {
        const std::size_t byte = at_ / 8;
        // Bits are taken most significant first.
        const int b = byte < in_.size() ? in_[byte] >> (7 - at_ % 8) & 1 : 0;
        ++at_;
        return b;
    }
    int bits(int n) {
        int v = 0;
        while (n-- > 0) v = v << 1 | bit();
        return v;
    }
    bool more() const { return at_ < in_.size() * 8; }

private:
    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
};

class BitWriter {
public:
    void bit(int b) {
        // A new byte is opened every eighth bit; bits fill it from the top, and unused low bits of
        // the last byte stay 0.
        if (used_ % 8 == 0) out_.push_back(0);
        if (b) out_.back() = static_cast<std::uint8_t>(out_.back() | 0x80 >> (used_ % 8));
        ++used_;
    }
    void bits(int value, int n) {
        while (n-- > 0) bit(value >> n & 1);
    }
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
    std::size_t used_ = 0;
};

}  // namespace

// Nothing is returned when a literal or a copy would take the output past `limit`.
std::optional<std::vector<std::uint8_t>> lzhufUnpack(std::span<const std::uint8_t> packed, std::size_t limit) {
    const UpperCodes& codes = upperCodes();
    std::array<std::uint8_t, kRing> ring{};
    std::fill_n(ring.begin(), kRingStart, ' ');
    int r = kRingStart;
    Tree tree;
    BitReader in(packed);
    std::vector<std::uint8_t> out;
    const auto put = [&](std::uint8_t b) {
        out.push_back(b);
        ring[static_cast<std::size_t>(r)] = b;
        // The mask wraps r because kRing is a power of two.
        r = (r + 1) & (kRing - 1);
    };
    while (in.more()) {
        const int symbol = tree.decode([&] { return in.bit(); });
        if (symbol < 256) {
            if (out.size() >= limit) return std::nullopt;
            put(static_cast<std::uint8_t>(symbol));
            continue;
        }
        const int length = symbol - 256 + kMinMatch;
        // The window holds the L-bit upper code and the first 8-L of the low 6 bits, and L-2 more
        // bits complete them. Example: window 0x2A (00101010) has code 0010, so value 1 and L = 4;
        // low begins 1010, two more bits finish it, and distance = 64 + low.
        const int window = in.bits(8);
        const int lowBits = in.bits(codes.length[static_cast<std::size_t>(window)] - 2);
        const int low = ((window << (codes.length[static_cast<std::size_t>(window)] - 2)) | lowBits) & 0x3F;
        const int distance = codes.value[static_cast<std::size_t>(window)] << 6 | low;
        if (limit - out.size() < static_cast<std::size_t>(length)) return std::nullopt;
        // Distance 0 is the byte written last; the copy goes byte by byte, so it may overlap what
        // it writes.
        const int from = (r - distance - 1) & (kRing - 1);
        for (int k = 0; k < length; ++k) put(ring[static_cast<std::size_t>((from + k) & (kRing - 1))]);
    }
    return out;
}

std::vector<std::uint8_t> lzhufPack(std::span<const std::uint8_t> data) {
    // Greedy matching against the last kRingStart bytes, through chains of
    // earlier positions with the same first three bytes.
    constexpr std::size_t kWindow = kRingStart;
    constexpr int kTries = 64;
    const UpperCodes& codes = upperCodes();
    constexpr int kHashBits = 12;
    // head holds the newest position for each 12-bit hash of three bytes, previous the earlier
    // position with the same hash, and -1 ends a chain.
    std::vector<int> head(1 << kHashBits, -1), previous(data.size(), -1);
    const auto hashAt = [&](std::size_t i) {
        return ((data[i] << 8) ^ (data[i + 1] << 4) ^ data[i + 2]) & ((1 << kHashBits) - 1);
    };
    const auto remember = [&](std::size_t i) {
        // The last two positions have no three bytes to hash and are never chained.
        if (i + kMinMatch > data.size()) return;
        const int h = hashAt(i);
        previous[i] = head[static_cast<std::size_t>(h)];
        head[static_cast<std::size_t>(h)] = static_cast<int>(i);
    };
    Tree tree;
    BitWriter out;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t bestLength = 0, bestFrom = 0;
        if (i + kMinMatch <= data.size()) {
            const std::size_t most = std::min<std::size_t>(kMaxMatch, data.size() - i);
            int tries = kTries;
            // Chains run newest first and only a strictly longer match replaces the best, so of
            // equal lengths the nearest wins; the kWindow bound keeps a distance at 4035 or less,
            // within 12 bits.
            for (int c = head[static_cast<std::size_t>(hashAt(i))]; c >= 0 && i - static_cast<std::size_t>(c) <= kWindow && tries-- > 0;
                 c = previous[static_cast<std::size_t>(c)]) {
                std::size_t n = 0;
                while (n < most && data[static_cast<std::size_t>(c) + n] == data[i + n]) ++n;
                if (n > bestLength) {
                    bestLength = n;
                    bestFrom = static_cast<std::size_t>(c);
                    if (n == most) break;
                }
            }
        }
        if (bestLength >= kMinMatch) {
            tree.encode(static_cast<int>(256 + bestLength - kMinMatch), [&](int b) { out.bit(b); });
            const int distance = static_cast<int>(i - bestFrom - 1);
            const int upper = distance >> 6;
            // The top `bits` bits of first[upper] are the code for the distance's upper six bits;
            // the low six follow plain, mirroring how the unpacker reads them.
            const int code = codes.first[static_cast<std::size_t>(upper)];
            const int bits = codes.length[static_cast<std::size_t>(code)];
            out.bits(code >> (8 - bits), bits);
            out.bits(distance & 0x3F, 6);
        } else {
            bestLength = 1;
            tree.encode(data[i], [&](int b) { out.bit(b); });
        }
        // Every covered position enters the chains, so later matches may start inside this one.
        for (std::size_t k = 0; k < bestLength; ++k) remember(i + k);
        i += bestLength;
    }
    return out.take();
}

}  // namespace df
