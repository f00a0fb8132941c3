/*
 * UTF-8 text helpers that decode one character at a time, so white space, lower case and case
 * folding are judged on Unicode code points. Each public function walks the bytes with decode,
 * which turns a malformed byte into kInvalid with length 1. Such bytes are never trimmed, changed
 * or matched to a valid character, but are carried through or compared as raw bytes.
 * trimCompilerOutput builds on trimSpace and cuts only at a character boundary.
 */
#include "core/text.h"

#include <cstdint>

namespace kv {
namespace {

// Above the Unicode range, so it can never equal a decoded valid code point.
constexpr std::uint32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 character at text[i]; sets len to the bytes used. Invalid input gives
// kInvalid with len 1, so the byte is carried through unchanged.
std::uint32_t decode(const std::string& text, size_t i, size_t& len) {
    // Reads bytes as unsigned so that values at or above 0x80 compare as intended.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    len = 1;
    if (b < 0x80)
        return b;
    // Lead bytes 0x80–0xC1 and 0xF5–0xFF keep extra at -1 and are rejected: they are continuation
    // bytes, overlong two-byte leads, or would start a code point above 0x10FFFF.
    int extra = -1;
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3;
    }
    // The last needed byte, at i + extra, must lie inside the text, so a character cut off at the
    // end is invalid.
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size())
        return kInvalid;
    // Keeps the lead byte's payload bits: 5, 4 or 3 bits for extra 1, 2 or 3. For bytes ED 95 9C
    // this gives 0xD, then 0x355, then 0xD55C.
    std::uint32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80)
            return kInvalid;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Minimum code point per length; a smaller value is an overlong encoding, e.g. E0 80 80
    // decodes to 0, below 0x800. Surrogates and values above 0x10FFFF are rejected too.
    static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kInvalid;
    len = static_cast<size_t>(extra) + 1;
    return cp;
}

// Inverse of decode for valid code points; callers pass only values that decode or lowerOf
// produced.
void encode(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isSpace(std::uint32_t cp) {
    switch (cp) {
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case ' ':
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // Also covers the run of spaces from 0x2000 to 0x200A.
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

// Lower case of the scripts a file name or a flag may plausibly carry: Latin, Greek, Cyrillic
// and full-width Latin; other characters are their own lower case.
std::uint32_t lowerOf(std::uint32_t cp) {
    if (cp >= 'A' && cp <= 'Z')
        return cp + 32;
    if (cp < 0x80)
        return cp;
    // Latin-1 capitals map 32 up; 0xD7 is skipped because it is not a letter.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 32;
    if (cp == 0x130)
        return 'i';
    if (cp == 0x178)
        return 0xFF;
    // In these Latin Extended-A ranges capitals are even and their small letters follow at the
    // next odd value, e.g. 0x100 becomes 0x101.
    if ((cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) ||
        (cp >= 0x14A && cp <= 0x177)) {
        return cp | 1;
    }
    // Here capitals are odd, so only odd values move up by one.
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
        return (cp & 1) ? cp + 1 : cp;
    }
    if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2)
        return cp + 32;
    if (cp >= 0x410 && cp <= 0x42F)
        return cp + 32;
    // These Cyrillic capitals sit 80 below their small letters, unlike the 0x410 block, which is
    // 32 below.
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 80;
    if (cp >= 0xFF21 && cp <= 0xFF3A)
        return cp + 32;
    if (cp == 0x212A)
        return 'k';
    if (cp == 0x212B)
        return 0xE5;
    return cp;
}

// Simple case folding: lower case plus the few characters that fold onto another letter.
std::uint32_t foldOf(std::uint32_t cp) {
    if (cp == 0x17F)
        return 's';
    if (cp == 0x3C2)
        return 0x3C3;
    // Stays itself, so under equalFold it matches only itself, even though toLower maps it to 'i'.
    if (cp == 0x130)
        return cp;  // folds to no other single character
    return lowerOf(cp);
}

}  // namespace

std::string trimSpace(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end) {
        size_t len = 0;
        std::uint32_t cp = decode(text, begin, len);
        if (!isSpace(cp))
            break;
        begin += len;
    }
    // Trims from the end, stopping at begin so the two scans never cross.
    while (end > begin) {
        // Step back to the start of the last character.
        size_t start = end - 1;
        // Steps back over at most three continuation bytes, the most a valid character has.
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
               end - start < 4) {
            --start;
        }
        size_t len = 0;
        std::uint32_t cp = decode(text, start, len);
        // When the decoded character does not end exactly at end, the tail is malformed and is
        // kept untrimmed.
        if (start + len != end || !isSpace(cp))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Uses separate indices because equal characters may differ in byte length: "K" (1 byte) and
// U+212A (3 bytes) both fold to 'k'.
bool equalFold(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        size_t la = 0;
        size_t lb = 0;
        std::uint32_t ca = decode(a, i, la);
        std::uint32_t cb = decode(b, j, lb);
        // A malformed byte matches only the same malformed byte; a valid character never equals
        // kInvalid, so a mixed pair fails.
        if (ca == kInvalid || cb == kInvalid) {
            if (ca != cb || a[i] != b[j])
                return false;
        } else if (foldOf(ca) != foldOf(cb)) {
            return false;
        }
        i += la;
        j += lb;
    }
    // Both texts must be used up, so a prefix is not equal to the longer text.
    return i == a.size() && j == b.size();
}

std::string toLower(const std::string& text) {
    std::string out;
    // Only a hint: the result can be shorter, since U+212A (3 bytes) becomes 'k' (1 byte).
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t len = 0;
        std::uint32_t cp = decode(text, i, len);
        if (cp == kInvalid) {
            out += text[i];
        } else {
            encode(lowerOf(cp), out);
        }
        i += len;
    }
    return out;
}

std::string trimCompilerOutput(const std::string& output) {
    constexpr size_t kTail = 1200;
    std::string text = trimSpace(output);
    if (text.size() <= kTail)
        return text;
    // For a 1500-byte trimmed text, start is 300.
    size_t start = text.size() - kTail;
    // Do not start inside a character: the tail lands in a log line and a message box.
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        ++start;
    }
    return text.substr(start);
}

}  // namespace kv
