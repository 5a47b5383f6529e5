#pragma once
// The widths a font gives text, by code point, measured once each: what a
// character advances alone, and what two characters side by side take more
// or less than apart (the font's kerning of the pair: "AV" closes up, "AA"
// spreads). The width of a run is the sum of its characters' advances and
// of the kerning of each pair in it, as the toolkit lays the run out, to
// within the shaping of scripts whose letters change with their neighbours.
//
// Pairs are measured as they are first met. A text may hold more pairs than
// are worth measuring (a text of thousands of ideographs): past
// kMostPairsMeasured, a pair not yet measured is taken as kerned by the most
// any pair measured so far spreads, so that a run is never taken for
// narrower than it may be.
#include <QChar>
#include <QFont>
#include <QFontMetricsF>

#include <cmath>
#include <cstdint>
#include <vector>

class TTextAdvances {
public:
    explicit TTextAdvances(const QFont &font);

    static constexpr int kMostPairsMeasured = 20000;

    // The advance of `c` alone.
    qreal Advance(char32_t c)
    {
        if (c < 0x10000 && advances_[c] >= 0)
            return advances_[c];
        return MeasureAdvance(c);
    }
    // Whether `c` is a mark laid on the letter before it (non-spacing or
    // enclosing), which the font's kerning passes over.
    static bool Rides(char32_t c)
    {
        if (c < 0x300)
            return false;
        const QChar::Category category = QChar::category(c);
        return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
    }
    // The kerning of `a` followed by `b`.
    qreal Kerning(char32_t a, char32_t b)
    {
        if (a < kLatin && b < kLatin) {
            if (const float k = latinPairs_[a * kLatin + b]; !std::isnan(k))
                return k;
        } else if (const float *k = Lookup(PairKey(a, b))) {
            return *k;
        }
        return MeasureKerning(a, b);
    }

private:
    // Pairs of the first 256 code points kept apart, by index.
    static constexpr char32_t kLatin = 0x100;

    // A key of its own for each code point above the first 64K and for
    // each pair; never 0, the empty slot.
    static uint64_t PairKey(char32_t a, char32_t b) { return (uint64_t(a) + 1) << 32 | b; }
    static size_t SlotOf(uint64_t key, size_t mask) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask; }

    qreal MeasureAdvance(char32_t c);
    qreal MeasureKerning(char32_t a, char32_t b);
    const float *Lookup(uint64_t key) const
    {
        const size_t mask = slots_.size() - 1;
        for (size_t i = SlotOf(key, mask); slots_[i].key != 0; i = (i + 1) & mask)
            if (slots_[i].key == key)
                return &slots_[i].value;
        return nullptr;
    }
    float Insert(uint64_t key, float value);

    QFontMetricsF metrics_;
    // Advances of the first 64K code points by code point; < 0 not yet measured.
    std::vector<float> advances_;
    // Kerning of pairs of the first 256 code points; NaN not yet measured.
    std::vector<float> latinPairs_;
    // Advances of the code points above those, and kerning of pairs: open
    // addressing on the key, 0 an empty slot.
    struct TSlot {
        uint64_t key = 0;
        float value = 0;
    };
    std::vector<TSlot> slots_;
    size_t used_ = 0;
    int measured_ = 0;
    float widest_ = 0;   // the most a measured pair spreads, 0 at least
};
