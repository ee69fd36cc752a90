// How the Japanese charset tables are laid out, shared by the engine that reads them and the
// program that writes them (make_tables.cpp), so the two cannot disagree.
#pragma once

#include <cstddef>
#include <cstdint>

namespace text::layout {

struct Pair {
    std::uint16_t from, to;
};

constexpr bool IsCp932Lead(unsigned b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr unsigned kCp932FirstTrail = 0x40, kCp932LastTrail = 0xFC;
constexpr std::size_t kCp932Trails = kCp932LastTrail - kCp932FirstTrail + 1;

// Index of lead+trail in kCp932Pairs (both in range).
constexpr std::size_t Cp932Index(unsigned lead, unsigned trail) {
    return ((lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31) * kCp932Trails) +
           (trail - kCp932FirstTrail);
}

// JIS row/cell bytes (0x21-0x7E each) to the Shift-JIS code of the same place.
constexpr unsigned JisToSjis(unsigned jis) {
    const unsigned j1 = jis >> 8, j2 = jis & 0xFF;
    const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    const unsigned s2 = j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
    return s1 << 8 | s2;
}

// Rows (counted from 0) of the EUC-JP-MS 0x8F plane that the table holds.
constexpr unsigned kEucPlane2FirstRow = 1, kEucPlane2LastRow = 93;

// Fills code -> Shift-JIS code (0x10000 entries) from the double-byte table and the single
// bytes: the first code of a character wins, leads taken in the order 0x81-0xEC, 0xEF-0xFC,
// 0xED-0xEE, so the NEC-selected copies of the IBM characters come last.
inline void InvertCp932(const std::uint16_t* pairs, std::uint16_t* encoding) {
    for (unsigned b = 1; b < 0x80; ++b) encoding[b] = static_cast<std::uint16_t>(b);
    for (unsigned b = 0xA1; b <= 0xDF; ++b)
        encoding[0xFF61 + b - 0xA1] = static_cast<std::uint16_t>(b);
    auto take = [&](unsigned first, unsigned last) {
        for (unsigned lead = first; lead <= last; ++lead) {
            for (unsigned trail = kCp932FirstTrail; trail <= kCp932LastTrail; ++trail) {
                const unsigned code = pairs[Cp932Index(lead, trail)];
                if (code != 0 && encoding[code] == 0) {
                    encoding[code] = static_cast<std::uint16_t>(lead << 8 | trail);
                }
            }
        }
    };
    take(0x81, 0x9F);
    take(0xE0, 0xEC);
    take(0xEF, 0xFC);
    take(0xED, 0xEE);
}

// The character of JIS X 0208 cell `jis` as ISO-2022-JP holds it: code page 932's at the
// same place unless `cells` (sorted by JIS code) says otherwise. 0 when undefined.
inline unsigned Jis0208Cell(const std::uint16_t* cp932Pairs, const Pair* cells, std::size_t count,
                            unsigned jis) {
    std::size_t low = 0, high = count;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (cells[middle].from < jis) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < count && cells[low].from == jis) return cells[low].to;
    const unsigned sjis = JisToSjis(jis);
    return cp932Pairs[Cp932Index(sjis >> 8, sjis & 0xFF)];
}

// Fills code -> JIS code (0x10000 entries) with the first cell of each character.
inline void InvertJis0208(const std::uint16_t* cp932Pairs, const Pair* cells, std::size_t count,
                          std::uint16_t* encoding) {
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
            const unsigned code = Jis0208Cell(cp932Pairs, cells, count, j1 << 8 | j2);
            if (code != 0 && encoding[code] == 0) {
                encoding[code] = static_cast<std::uint16_t>(j1 << 8 | j2);
            }
        }
    }
}

}  // namespace text::layout
