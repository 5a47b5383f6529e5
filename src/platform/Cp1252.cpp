/*
 * Converts between UTF-16, UTF-8 and Windows-1252, with one table, kHigh, serving both directions
 * through EncodeOne and DecodeOne. Plain text and XML are encoded separately: ToCp1252 works on
 * UTF-16 units, while XmlToCp1252 decodes UTF-8 and follows the markup to learn where a character
 * reference may stand. Decoding goes to a QString or straight to UTF-8, and both ways check first
 * whether the bytes are all ASCII.
 */
#include "platform/Cp1252.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Code points of bytes 0x80..0x9F; 0 marks a byte the code page leaves undefined.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The undefined bytes survive a round trip: U+0081 finds a 0 at index 1 and becomes byte 0x81.
// U+0080 becomes '?', since index 0 belongs to the euro sign.
char EncodeOne(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c || (kHigh[i] == 0 && c == 0x80 + i))
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

char16_t DecodeOne(unsigned char b)
{
    if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
        return kHigh[b - 0x80];
    return b;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t Word(const char *p)
{
    std::uint64_t w;
    // memcpy reads eight bytes from any address; a cast pointer would need alignment and break the
    // aliasing rules.
    std::memcpy(&w, p, sizeof w);
    return w;
}

} // namespace

bool IsAscii(const char *data, qsizetype size)
{
    qsizetype i = 0;
    // four words at a time, then single words, then the tail
    for (; i + 32 <= size; i += 32)
        if ((Word(data + i) | Word(data + i + 8) | Word(data + i + 16) | Word(data + i + 24)) & kHighBits)
            return false;
    for (; i + 8 <= size; i += 8)
        if (Word(data + i) & kHighBits)
            return false;
    for (; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

QByteArray ToCp1252(const QString &text)
{
    const qsizetype n = text.size();
    QByteArray out(n, Qt::Uninitialized);
    const char16_t *src = reinterpret_cast<const char16_t *>(text.utf16());
    char *dst = out.data();
    qsizetype i = 0;
    // Runs of ASCII eight characters at a time: the usual text has nothing else.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, src + i, 8);
        std::memcpy(&b, src + i + 4, 8);
        // The mask covers bits 7 to 15 of each 16-bit unit, so it gives the same answer in either
        // byte order. On a hit, i still points at the start of this block, and the loop below
        // encodes it and all that follows.
        if ((a | b) & 0xFF80FF80FF80FF80ULL)
            break;
        for (int k = 0; k < 8; ++k)
            dst[i + k] = static_cast<char>(src[i + k]);
    }
    // Each UTF-16 unit is encoded alone, so a character beyond U+FFFF, held as a surrogate pair,
    // comes out as two question marks.
    for (; i < n; ++i)
        dst[i] = EncodeOne(src[i]);
    return out;
}

namespace {

// The byte of a code point in the code page, or -1 when it holds none.
int Cp1252Byte(char32_t c)
{
    // Without this test the cast to 16 bits would drop the upper part: U+10041 would pass for 'A'.
    if (c > 0xFFFF)
        return -1;
    const char e = EncodeOne(char16_t(c));
    // EncodeOne answers '?' both for a real question mark and for a failure; comparing with c
    // tells them apart. The unsigned cast keeps bytes from 0x80 up from looking like the negative
    // failure value.
    return e == '?' && c != u'?' ? -1 : static_cast<unsigned char>(e);
}

// The code point of the UTF-8 sequence at p (before end), and its length in
// `length`; 0 with length 1 for a byte that starts no valid sequence.
char32_t DecodeUtf8(const unsigned char *p, const unsigned char *end, int &length)
{
    length = 1;
    const unsigned char b = p[0];
    int more;
    char32_t c;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        c = b & 0x07;
    } else {
        return 0;
    }
    // The lead byte counts in end - p, so a sequence with two more bytes needs at least three
    // here. This test keeps the loop below from reading past the end.
    if (end - p <= more)
        return 0;
    for (int i = 1; i <= more; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past the last.
    if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    // Set only on success. Every failure leaves length at 1, so the caller steps over one byte and
    // tries again: a cut-off E2 82 gives two question marks.
    length = more + 1;
    return c;
}

bool StartsWith(const char *p, const char *end, const char *text)
{
    const size_t n = std::strlen(text);
    return size_t(end - p) >= n && std::memcmp(p, text, n) == 0;
}

} // namespace

QByteArray XmlToCp1252(const char *utf8, qsizetype size)
{
    // Where in the markup a character stands: only text and attribute values
    // take a character reference.
    enum class TAt { Text, Tag, Value, Comment, CData, Instruction, Declaration };
    TAt at = TAt::Text;
    char quote = 0;
    QByteArray out;
    // Only a first estimate: most characters shrink or keep their size, but U+4E2D grows from
    // three bytes to the eight of its reference, and append then makes room.
    out.reserve(size);
    const char *p = utf8;
    const char *const end = utf8 + size;
    while (p < end) {
        const unsigned char b = static_cast<unsigned char>(*p);
        // Handled before the markup states: every delimiter is ASCII, and no byte of a multi-byte
        // UTF-8 sequence is, so a state can't change here.
        if (b >= 0x80) {
            int length = 1;
            const char32_t c = DecodeUtf8(reinterpret_cast<const unsigned char *>(p),
                                          reinterpret_cast<const unsigned char *>(end), length);
            // Zero can only mean a failed decode, as a NUL byte is below 0x80 and doesn't get
            // here. U+20AC gives byte 0x80; U+4E2D gives -1.
            const int byte = c ? Cp1252Byte(c) : -1;
            if (byte >= 0)
                out.append(char(byte));
            else if (c && (at == TAt::Text || at == TAt::Value))
                out.append("&#x").append(QByteArray::number(uint(c), 16).toUpper()).append(';');
            else
                out.append('?');
            p += length;
            continue;
        }
        // The markup that ends or starts here, copied whole.
        const char *mark = nullptr;
        switch (at) {
        case TAt::Text:
            if (b == '<') {
                // The longer openings are tested first, because "<!" would also match a comment
                // and a CDATA section.
                if (StartsWith(p, end, "<!--"))
                    at = TAt::Comment, mark = "<!--";
                else if (StartsWith(p, end, "<![CDATA["))
                    at = TAt::CData, mark = "<![CDATA[";
                else if (StartsWith(p, end, "<?"))
                    at = TAt::Instruction, mark = "<?";
                else if (StartsWith(p, end, "<!"))
                    at = TAt::Declaration, mark = "<!";
                else
                    at = TAt::Tag;
            }
            break;
        case TAt::Tag:
            if (b == '"' || b == '\'') {
                at = TAt::Value;
                quote = char(b);
            } else if (b == '>') {
                at = TAt::Text;
            }
            break;
        case TAt::Value:
            // Only the quote that opened the value closes it, so the other kind, or a '>', may
            // stand inside.
            if (char(b) == quote)
                at = TAt::Tag;
            break;
        case TAt::Comment:
            if (StartsWith(p, end, "-->"))
                at = TAt::Text, mark = "-->";
            break;
        case TAt::CData:
            if (StartsWith(p, end, "]]>"))
                at = TAt::Text, mark = "]]>";
            break;
        case TAt::Instruction:
            if (StartsWith(p, end, "?>"))
                at = TAt::Text, mark = "?>";
            break;
        case TAt::Declaration:
            if (b == '>')
                at = TAt::Text;
            break;
        }
        // An opening is stepped over whole so that its characters are not read again: in "<!-->"
        // the dashes would otherwise be taken for the closing "-->".
        if (mark) {
            const qsizetype n = qsizetype(std::strlen(mark));
            out.append(p, n);
            p += n;
        } else {
            out.append(char(b));
            ++p;
        }
    }
    return out;
}

QString FromCp1252(const char *data, qsizetype size)
{
    if (IsAscii(data, size))
        return QString::fromLatin1(data, size);
    QString out(size, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < size; ++i)
        dst[i] = DecodeOne(static_cast<unsigned char>(data[i]));
    return out;
}

QString FromCp1252(const QByteArray &bytes)
{
    return FromCp1252(bytes.constData(), bytes.size());
}

qsizetype Cp1252Utf8Size(const char *data, qsizetype size)
{
    qsizetype total = size;
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        // Each byte is already counted once in total, so this adds only the extra ones: 0xE9 takes
        // two bytes in UTF-8, while 0x80, the euro sign, takes three.
        if (b >= 0x80)
            total += DecodeOne(b) < 0x800 ? 1 : 2;
    }
    return total;
}

qsizetype Cp1252ToUtf8(const char *src, qsizetype n, char *dst)
{
    qsizetype k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = DecodeOne(static_cast<unsigned char>(src[i]));
        // The limits match those of Cp1252Utf8Size, on which the caller's buffer size rests;
        // change both together. Byte 0x80 decodes to U+20AC and is written as E2 82 AC. No table
        // entry needs a four-byte form.
        if (c < 0x80) {
            dst[k++] = static_cast<char>(c);
        } else if (c < 0x800) {
            dst[k++] = static_cast<char>(0xC0 | (c >> 6));
            dst[k++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            dst[k++] = static_cast<char>(0xE0 | (c >> 12));
            dst[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            dst[k++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return k;
}

QByteArray Cp1252ToUtf8(const QByteArray &bytes)
{
    const char *src = bytes.constData();
    const qsizetype n = bytes.size();
    if (IsAscii(src, n))
        return bytes;
    // Sized first: a large text is not given three times its room.
    QByteArray out(Cp1252Utf8Size(src, n), Qt::Uninitialized);
    Cp1252ToUtf8(src, n, out.data());
    return out;
}
