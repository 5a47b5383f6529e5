/*
 * Measures character advances and pair kerning through the font metrics and stores the results, in
 * flat tables for low code points and an open-addressed hash table for the rest.
 */
#include "platform/TextAdvances.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

QString OfCodePoint(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

} // namespace

TTextAdvances::TTextAdvances(const QFont &font)
    : metrics_(font), advances_(0x10000, -1.0f), latinPairs_(size_t(kLatin * kLatin), std::nanf("")), slots_(1024)
{
}

// Adds a key not there yet; the slots double when half used.
float TTextAdvances::Insert(uint64_t key, float value)
{
    // With 1024 slots the 513th key doubles the table. Sizes stay powers of two, which the mask
    // needs, and free slots remain to end the probing.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<TSlot> old(slots_.size() * 2);
        old.swap(slots_);
        used_ = 0;
        for (const TSlot &slot : old)
            if (slot.key != 0)
                Insert(slot.key, slot.value);
    }
    const size_t mask = slots_.size() - 1;
    size_t i = SlotOf(key, mask);
    while (slots_[i].key != 0)
        i = (i + 1) & mask;
    slots_[i] = TSlot{key, value};
    ++used_;
    return value;
}

qreal TTextAdvances::MeasureAdvance(char32_t c)
{
    if (c < 0x10000)
        return advances_[c] = float(metrics_.horizontalAdvance(OfCodePoint(c)));
    if (const float *a = Lookup(c))
        return *a;
    return Insert(c, float(metrics_.horizontalAdvance(OfCodePoint(c))));
}

qreal TTextAdvances::MeasureKerning(char32_t a, char32_t b)
{
    const bool latin = a < kLatin && b < kLatin;
    // Past the limit nothing more is measured or stored; the widest kerning so far stands in.
    if (measured_ >= kMostPairsMeasured)
        return widest_;
    // A pair 18 wide whose characters advance 10 each has a kerning of -2.
    const float k = float(metrics_.horizontalAdvance(OfCodePoint(a) + OfCodePoint(b)) - Advance(a) - Advance(b));
    widest_ = std::max(widest_, k);
    ++measured_;
    if (latin)
        return latinPairs_[a * kLatin + b] = k;
    return Insert(PairKey(a, b), k);
}
