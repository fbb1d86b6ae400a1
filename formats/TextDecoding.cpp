/*
 * Turns raw file bytes into UTF-8 text and line lists. AppendUtf8 encodes one code point, and the
 * UTF-16, UTF-32 and Windows-1252 decoders each call it per code point. The three Lines functions
 * form a chain of reading attempts. Each resets its output first. Where the bytes are already
 * valid UTF-8, it builds the lines over the shared buffer at an offset; otherwise it builds them
 * from a newly decoded string.
 */
#include "formats/TextDecoding.h"

#include <array>
#include <cstdint>

#include "model/StrUtils.h"

namespace {

// Writes cp as one to four bytes; for example, 0x20AC is below 0x10000 and so becomes E2 82 AC.
// Surrogates are not filtered here, so callers replace or reject them first, and every caller
// keeps cp at or below 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string_view WithoutUtf8Bom(std::string_view s) noexcept {
    // On input shorter than three bytes, substr(0, 3) gives the whole string, the comparison fails
    // and s comes back unchanged.
    return s.substr(0, 3) == "\xEF\xBB\xBF" ? s.substr(3) : s;
}

std::string RepairUtf8(std::string_view s) {
    std::string out;
    // Each replaced byte grows to three, so an extra eighth is reserved.
    out.reserve(s.size() + s.size() / 8);
    for (size_t i = 0; i < s.size();) {
        const size_t length = CharByteLength(s, i);
        // A length of 1 on a byte at or above 0x80 is taken as a byte that starts no sequence.
        if (length == 1 && static_cast<unsigned char>(s[i]) >= 0x80)
            out += "\xEF\xBF\xBD";
        else
            out.append(s.substr(i, length));
        i += length;
    }
    return out;
}

namespace {

// UTF-16 to UTF-8; with strict, false on an unpaired surrogate or a final odd byte, else those
// become U+FFFD and the odd byte is dropped.
bool Utf16ToUtf8(std::string_view bytes, bool bigEndian, bool strict, std::string& out) {
    out.clear();
    // Never more than three bytes of UTF-8 per two bytes of UTF-16.
    out.reserve(bytes.size() + bytes.size() / 2);
    // Callers check that i + 1 is inside bytes before calling.
    const auto unit = [&](size_t i) -> uint32_t {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (uint32_t{b0} << 8 | b1) : (uint32_t{b1} << 8 | b0);
    };
    size_t i = 0;
    while (i + 1 < bytes.size()) {
        uint32_t cp = unit(i);
        i += 2;
        // A high surrogate is joined only when a whole next unit exists; for example, D83D then
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < bytes.size()) {
            const uint32_t low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // Reached by a lone low surrogate or by a high one with no low after it.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict) {
                out.clear();
                return false;
            }
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    // The loop stops with i one short of the size only when an odd trailing byte remains.
    if (strict && i != bytes.size()) {
        out.clear();
        return false;
    }
    return true;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// True when s holds at least one well-formed sequence of two to four bytes.
bool HasMultiByteSequence(std::string_view s) noexcept {
    for (size_t i = 0; i < s.size(); ++i) {
        // Bytes below 0xC2 are continuation bytes or overlong leads, so they never start a
        // well-formed multi-byte sequence.
        if (static_cast<unsigned char>(s[i]) >= 0xC2 && CharByteLength(s, i) > 1) return true;
    }
    return false;
}

}  // namespace

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    Utf16ToUtf8(bytes, bigEndian, false, out);
    return out;
}

bool DecodeUtf16Strict(std::string_view bytes, bool bigEndian, std::string& out) {
    return Utf16ToUtf8(bytes, bigEndian, true, out);
}

bool DecodeUtf32Strict(std::string_view bytes, bool bigEndian, std::string& out) {
    out.clear();
    if (bytes.size() % 4 != 0) return false;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t cp = 0;
        for (size_t k = 0; k < 4; ++k) {
            // For little-endian input the bytes are taken from the highest index down, so cp is
            // always built most significant byte first.
            const auto b = static_cast<unsigned char>(bytes[i + (bigEndian ? k : 3 - k)]);
            cp = cp << 8 | b;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.clear();
            return false;
        }
        AppendUtf8(out, cp);
    }
    return true;
}

std::string DecodeWindows1252(std::string_view bytes) {
    static constexpr std::array<uint16_t, 32> kHigh = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes outside 0x80–0x9F keep their own value as the code point; for example, 0xE9
        // becomes U+00E9, encoded as C3 A9.
        AppendUtf8(out, c >= 0x80 && c <= 0x9F ? kHigh[c - 0x80] : c);
    }
    return out;
}

bool LinesByByteOrderMark(const std::shared_ptr<const TTextBuffer>& bytes, TTextLines& lines) {
    // Resetting first leaves lines empty on every false return.
    lines = TTextLines();
    const std::string_view text = bytes->Text();
    std::string decoded;
    bool ok = false;
    if (text.starts_with(kUtf8Bom)) {
        if (!IsValidUtf8(text.substr(3))) return false;
        // The lines share the buffer and start after the three-byte mark.
        lines = TTextLines(bytes, 3);
        return true;
    }
    // This is tested before the UTF-16 little-endian mark, because FF FE also begins this one.
    if (text.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
        ok = DecodeUtf32Strict(text.substr(4), false, decoded);
    } else if (text.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
        ok = DecodeUtf32Strict(text.substr(4), true, decoded);
    } else if (text.starts_with("\xFF\xFE")) {
        ok = DecodeUtf16Strict(text.substr(2), false, decoded);
    } else if (text.starts_with("\xFE\xFF")) {
        ok = DecodeUtf16Strict(text.substr(2), true, decoded);
    } else {
        // UTF-8, the common case, is checked where it lies and read from the file's own buffer.
        if (!IsValidUtf8(text)) return false;
        lines = TTextLines(bytes);
        return true;
    }
    // Only a successful decode is moved in; on failure lines stays empty.
    if (ok) lines = TTextLines(std::move(decoded));
    return ok;
}

bool LinesSystemCodePage(const std::shared_ptr<const TTextBuffer>& bytes, TTextLines& lines) {
    lines = TTextLines();
    const std::string_view text = bytes->Text();
#ifdef _WIN32
    // Every byte decodes, so this branch never fails.
    lines = TTextLines(DecodeWindows1252(text));
    return true;
#else
    const bool bom = text.starts_with(kUtf8Bom);
    const size_t offset = bom ? kUtf8Bom.size() : 0;
    const std::string_view body = text.substr(offset);
    if (IsValidUtf8(body)) {
        lines = TTextLines(bytes, offset);
        return true;
    }
    // With a mark present, or at least one good multi-byte sequence, the text is treated as
    // damaged UTF-8 and repaired rather than refused.
    if (!bom && !HasMultiByteSequence(body)) return false;
    lines = TTextLines(RepairUtf8(body));
    return true;
#endif
}

TTextLines LinesAnsi(const std::shared_ptr<const TTextBuffer>& bytes) {
    // Never fails, which is why it can serve as the final attempt.
    return TTextLines(DecodeWindows1252(bytes->Text()));
}
