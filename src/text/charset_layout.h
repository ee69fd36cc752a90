// How the Japanese charset tables are laid out, shared by the engine that reads them and the
// program that writes them (make_tables.cpp), so the two cannot disagree. What follows a
// rule (ASCII, half-width katakana, the user-defined areas) is computed, not stored.
#pragma once

#include <cstddef>
#include <cstdint>

namespace text::layout {

struct Pair {
    std::uint16_t from, to;
};

// Code page 932: leads 0xF0-0xF9 are the user-defined area, the private use area from
// U+E000 in code order; the table holds the other leads.
constexpr bool IsCp932Lead(unsigned b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsCp932UserLead(unsigned b) {
    return b >= 0xF0 && b <= 0xF9;
}
constexpr unsigned kCp932FirstTrail = 0x40, kCp932LastTrail = 0xFC;
constexpr std::size_t kCp932Trails = kCp932LastTrail - kCp932FirstTrail + 1;
constexpr std::size_t kCp932TableLeads = 31 + 16 + 3;  // 0x81-0x9F, 0xE0-0xEF, 0xFA-0xFC

// Index of lead+trail in kCp932Pairs (a lead of the table, a trail in range).
constexpr std::size_t Cp932Index(unsigned lead, unsigned trail) {
    const unsigned row = lead <= 0x9F   ? lead - 0x81
                         : lead <= 0xEF ? lead - 0xE0 + 31
                                        : lead - 0xFA + 47;
    return row * kCp932Trails + (trail - kCp932FirstTrail);
}

// The character of a user-defined code (trail 0x40-0x7E or 0x80-0xFC).
constexpr unsigned Cp932UserCharacter(unsigned lead, unsigned trail) {
    return 0xE000 + (lead - 0xF0) * 188 + trail - 0x40 - (trail > 0x7F ? 1 : 0);
}

// JIS row/cell bytes (0x21-0x7E each) to the Shift-JIS code of the same place.
constexpr unsigned JisToSjis(unsigned jis) {
    const unsigned j1 = jis >> 8, j2 = jis & 0xFF;
    const unsigned s1 = ((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0);
    const unsigned s2 = j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E);
    return s1 << 8 | s2;
}

// The 94 x 94 sets of ISO-2022-JP and EUC-JP-MS hold code page 932's characters at the same
// place in rows 1-84 (ISO-2022-JP without the NEC row 13), but for a few cells listed with
// the tables (sorted by JIS code). 0 where a cell is undefined.
inline unsigned JisCell(const std::uint16_t* cp932Pairs, const Pair* cells, std::size_t count,
                        bool necRow, unsigned jis) {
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
    const unsigned row = (jis >> 8) - 0x20;
    if (row > 84 || (row == 13 && !necRow)) return 0;
    const unsigned sjis = JisToSjis(jis);
    return cp932Pairs[Cp932Index(sjis >> 8, sjis & 0xFF)];
}

// EUC-JP-MS has its user-defined area in rows 85-94 of both planes, the private use area
// from U+E000 (two bytes) and from U+E3AC (0x8F and two bytes). The table of the 0x8F plane
// (JIS X 0212 and the IBM characters) holds rows kEuc0x8FFirstRow to 84.
constexpr unsigned kEucUserFirstRow = 85;
constexpr unsigned kEucUserFirst = 0xE000, kEuc0x8FUserFirst = 0xE3AC;
constexpr unsigned kEuc0x8FFirstRow = 2;
constexpr unsigned EucUserCharacter(unsigned first, unsigned row, unsigned cell) {
    return first + (row - kEucUserFirstRow) * 94 + cell - 1;
}

// Fills code -> Shift-JIS code (0x10000 entries): the single bytes, the user-defined area,
// and the first code of each character of the table, leads taken in the order 0x81-0xEC,
// 0xEF-0xFC, 0xED-0xEE, so the NEC-selected copies of the IBM characters come last.
inline void InvertCp932(const std::uint16_t* pairs, std::uint16_t* encoding) {
    for (unsigned b = 1; b < 0x80; ++b) encoding[b] = static_cast<std::uint16_t>(b);
    for (unsigned b = 0xA1; b <= 0xDF; ++b) {
        encoding[0xFF61 + b - 0xA1] = static_cast<std::uint16_t>(b);
    }
    for (unsigned lead = 0xF0; lead <= 0xF9; ++lead) {
        for (unsigned trail = kCp932FirstTrail; trail <= kCp932LastTrail; ++trail) {
            if (trail != 0x7F) {
                encoding[Cp932UserCharacter(lead, trail)] =
                    static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
    }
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
    take(0xFA, 0xFC);
    take(0xED, 0xEE);
}

// Fills code -> JIS code (0x10000 entries) with the first ISO-2022-JP cell of each character.
inline void InvertIso2022Jp(const std::uint16_t* cp932Pairs, const Pair* cells, std::size_t count,
                            std::uint16_t* encoding) {
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
            const unsigned code = JisCell(cp932Pairs, cells, count, false, j1 << 8 | j2);
            if (code != 0 && encoding[code] == 0) {
                encoding[code] = static_cast<std::uint16_t>(j1 << 8 | j2);
            }
        }
    }
}

}  // namespace text::layout
