/*
 * Replaces, inside one buffer, each character reference that comes to 0 by the three bytes of
 * U+FFFD. A first pass merely looks for such a reference and returns the size as it was when there
 * is none. The second pass walks the markup with a small state (text, tag or attribute value) and
 * two positions, one to read and one to write, and copies the rest byte for byte.
 */
#include "core/NulReferences.h"

#include <cstdint>
#include <cstring>

namespace {

// The length of the character reference at `p` (before `end`) when it is
// one the parser would read as NUL, "&#0;", "&#x00;" or any number that
// wraps to 0 in its 32 bits as the parser reads it; 0 for any other text.
size_t NulReferenceLength(const char *p, const char *end)
{
    // The shortest form, "&#0;", has four characters, so p[2] exists below.
    if (end - p < 4 || p[0] != '&' || p[1] != '#')
        return 0;
    const bool hex = p[2] == 'x';
    const char *q = p + (hex ? 3 : 2);
    // Unsigned arithmetic wraps at 32 bits: "&#4294967296;", 2 to the power of 32, ends at 0 and
    // counts as NUL too.
    std::uint32_t value = 0;
    const char *const digits = q;
    for (; q < end; ++q) {
        const unsigned char c = static_cast<unsigned char>(*q);
        if (c >= '0' && c <= '9')
            value = value * (hex ? 16 : 10) + (c - '0');
        else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            value = value * 16 + ((c | 0x20) - 'a' + 10);
        else
            break;
    }
    // "&#;" and "&#x;" also leave value at 0, but without a digit read; q > digits refuses them.
    return q < end && *q == ';' && q > digits && value == 0 ? size_t(q + 1 - p) : 0;
}

} // namespace

size_t MendNulReferences(char *text, size_t size)
{
    const char *const end = text + size;
    // Most bodies have none: a look for one first.
    const char *found = nullptr;
    // This look ignores the markup around a find: one inside a comment merely starts the second
    // pass, which copies it unchanged.
    for (const char *p = text; p < end && !found;) {
        p = static_cast<const char *>(std::memchr(p, '&', size_t(end - p)));
        if (!p)
            break;
        if (NulReferenceLength(p, end))
            found = p;
        ++p;
    }
    if (!found)
        return size;
    // A '>' within a quoted value does not end the tag, hence the state of its own for values.
    enum class TAt { Text, Tag, Value } at = TAt::Text;
    char quote = 0;
    // out stays at or below in, since a reference of at least four bytes becomes three.
    size_t in = 0, out = 0;
    // Copies up to and with `close` (or to the end) unchanged.
    const auto copyThrough = [&](const char *close) {
        const size_t n = std::strlen(close);
        size_t stop = size;
        for (size_t k = in + 1; k + n <= size; ++k)
            if (std::memcmp(text + k, close, n) == 0) {
                stop = k + n;
                break;
            }
        std::memmove(text + out, text + in, stop - in);
        out += stop - in;
        in = stop;
    };
    const auto startsWith = [&](const char *s) {
        const size_t n = std::strlen(s);
        return size - in >= n && std::memcmp(text + in, s, n) == 0;
    };
    while (in < size) {
        const char c = text[in];
        if (at == TAt::Text && c == '<') {
            // The longer openings come first, as a plain "<!" would match them too.
            if (startsWith("<!--")) {
                copyThrough("-->");
                continue;
            }
            if (startsWith("<![CDATA[")) {
                copyThrough("]]>");
                continue;
            }
            if (startsWith("<?")) {
                copyThrough("?>");
                continue;
            }
            if (startsWith("<!")) {
                // A declaration, with its brackets (an internal subset).
                size_t k = in, depth = 0;
                // In <!DOCTYPE a [<!ENTITY b "c">]> the first '>' stands at depth 1 and is passed
                // over.
                for (; k < size; ++k)
                    if (text[k] == '[')
                        ++depth;
                    else if (text[k] == ']' && depth > 0)
                        --depth;
                    else if (text[k] == '>' && depth == 0)
                        break;
                const size_t stop = k < size ? k + 1 : size;
                std::memmove(text + out, text + in, stop - in);
                out += stop - in;
                in = stop;
                continue;
            }
            at = TAt::Tag;
        } else if (at == TAt::Tag && (c == '"' || c == '\'')) {
            at = TAt::Value;
            quote = c;
        } else if (at == TAt::Tag && c == '>') {
            at = TAt::Text;
        } else if (at == TAt::Value && c == quote) {
            at = TAt::Tag;
        } else if (at != TAt::Tag && c == '&') {
            if (const size_t n = NulReferenceLength(text + in, end)) {
                text[out++] = char(0xEF);
                text[out++] = char(0xBF);
                text[out++] = char(0xBD);
                in += n;
                continue;
            }
        }
        text[out++] = text[in++];
    }
    // Bytes from here to the old size are leftovers.
    return out;
}

