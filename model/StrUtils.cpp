#include "model/StrUtils.h"

#include "model/FormatSettings.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

constexpr bool IsCont(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

// Bytes of the character at p (avail > 0). Only shortest-form sequences of scalar values
// count as one character; any other byte stands alone, so a cut can never land inside a
// well-formed sequence and every byte of the text belongs to exactly one character.
size_t CharLen(const unsigned char* p, size_t avail) noexcept {
    const unsigned c = p[0];
    if (c < 0xC2) return 1;
    if (c < 0xE0) return avail >= 2 && IsCont(p[1]) ? 2 : 1;
    if (c < 0xF0) {
        if (avail < 3) return 1;
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = c == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi && IsCont(p[2]) ? 3 : 1;
    }
    if (c < 0xF5) {
        if (avail < 4) return 1;
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi && IsCont(p[2]) && IsCont(p[3]) ? 4 : 1;
    }
    return 1;
}

inline size_t CharLenAt(std::string_view s, size_t i) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    return *p < 0x80 ? 1 : CharLen(p, s.size() - i);
}

// Invalid bytes decode above the Unicode range, so they only ever equal the same byte.
constexpr char32_t kInvalidBase = 0x110000;

char32_t DecodeAt(std::string_view s, size_t i, size_t& len) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    if (p[0] < 0x80) {
        len = 1;
        return p[0];
    }
    len = CharLen(p, s.size() - i);
    switch (len) {
    case 2: return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    case 3: return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    case 4:
        return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
               (p[3] & 0x3Fu);
    default: return kInvalidBase + p[0];
    }
}

// Simple case folding keeps one code point per code point, so caseless positions map
// back to the original text exactly.
inline char32_t FoldSimple(char32_t c) noexcept {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c >= kInvalidBase) return c;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

inline bool IsBlank(unsigned char c) noexcept { return c <= ' '; }

inline char AsciiUpperChar(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
inline char AsciiLowerChar(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Byte offset after skipping count characters from byte offset from (clamped to the end).
size_t SkipChars(std::string_view s, size_t from, int64_t count) noexcept {
    size_t i = from;
    while (count > 0 && i < s.size()) {
        i += CharLenAt(s, i);
        --count;
    }
    return i;
}

}  // namespace

// ---- characters and positions ----

size_t CharByteLength(std::string_view s, size_t offset) noexcept {
    return offset < s.size() ? CharLenAt(s, offset) : 0;
}

bool IsAscii(std::string_view s) noexcept {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsValidUtf8(std::string_view s) noexcept {
    for (size_t i = 0; i < s.size();) {
        // Runs of ASCII, the bulk of a statement, are checked eight bytes at a time.
        if (i + 8 <= s.size()) {
            uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const size_t length = CharLenAt(s, i);
        if (length == 1 && static_cast<unsigned char>(s[i]) >= 0x80) return false;
        i += length;
    }
    return true;
}

int32_t Length(std::string_view s) noexcept {
    int32_t n = 0;
    for (size_t i = 0; i < s.size(); i += CharLenAt(s, i)) ++n;
    return n;
}

size_t ByteOffsetOfChar(std::string_view s, int32_t index) noexcept {
    return index <= 1 ? 0 : SkipChars(s, 0, int64_t{index} - 1);
}

int32_t CharIndexOfByte(std::string_view s, size_t offset) noexcept {
    int32_t n = 1;
    for (size_t i = 0; i < s.size(); ++n) {
        const size_t next = i + CharLenAt(s, i);
        if (offset < next) return n;
        i = next;
    }
    return n;
}

std::string Copy(std::string_view s, int32_t index, int32_t count) {
    if (count <= 0) return {};
    const size_t start = ByteOffsetOfChar(s, index);
    if (start >= s.size()) return {};
    const size_t end = SkipChars(s, start, count);
    return std::string(s.substr(start, end - start));
}

int32_t Pos(std::string_view needle, std::string_view s, int32_t offset) noexcept {
    if (needle.empty() || needle.size() > s.size()) return 0;
    // Walk characters alongside the byte search, so a hit that starts or ends inside a
    // character (possible only with stray bytes in the needle) is not taken for a match.
    size_t walk = ByteOffsetOfChar(s, offset);
    int32_t index = offset < 1 ? 1 : offset;
    size_t from = walk;
    while (from <= s.size()) {
        const size_t hit = s.find(needle, from);
        if (hit == std::string_view::npos) return 0;
        while (walk < hit) {
            walk += CharLenAt(s, walk);
            ++index;
        }
        if (walk == hit) {
            size_t end = hit;
            while (end < hit + needle.size()) end += CharLenAt(s, end);
            if (end == hit + needle.size()) return index;
        }
        from = hit + 1;
    }
    return 0;
}

std::string LeftChars(std::string_view s, int32_t n) {
    if (n <= 0) return {};
    return std::string(s.substr(0, SkipChars(s, 0, n)));
}

std::string RightChars(std::string_view s, int32_t n) {
    if (n <= 0) return {};
    const int32_t len = Length(s);
    if (n >= len) return std::string(s);
    return std::string(s.substr(ByteOffsetOfChar(s, len - n + 1)));
}

// ---- case and blanks ----

void AsciiUpperInPlace(std::string& s) noexcept {
    for (char& c : s) c = AsciiUpperChar(c);
}

std::string AsciiUpper(std::string_view s) {
    std::string out(s);
    AsciiUpperInPlace(out);
    return out;
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLowerChar(c);
    return out;
}

std::string_view TrimView(std::string_view s) noexcept {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

void TrimInPlace(std::string& s) {
    const std::string_view kept = TrimView(s);
    if (kept.size() == s.size()) return;
    const size_t start = size_t(kept.data() - s.data());
    s.resize(start + kept.size());
    s.erase(0, start);
}

std::string TrimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsBlank(static_cast<unsigned char>(s[b]))) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && IsBlank(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(0, e));
}

// ICU's UTF-8 case mapping copies ill-formed bytes through unchanged, which is the promise
// of the header. The empty locale id is the root locale, so a Turkish or Lithuanian user
// locale never changes how "i" maps.
std::string FullUpper(std::string_view s) {
    if (IsAscii(s)) return AsciiUpper(s);
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode error = U_ZERO_ERROR;
    icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())),
                              sink, nullptr, error);
    if (U_FAILURE(error)) return std::string(s);
    return out;
}

std::string FoldCase(std::string_view s) {
    if (IsAscii(s)) return AsciiLower(s);
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode error = U_ZERO_ERROR;
    icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT,
                           icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink,
                           nullptr, error);
    if (U_FAILURE(error)) return std::string(s);
    return out;
}

bool SameTextFold(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(),
                          [](char x, char y) { return AsciiLowerChar(x) == AsciiLowerChar(y); });
    }
    return FoldCase(a) == FoldCase(b);
}

// ---- search and replace ----

size_t FindCaseless(std::string_view s, std::string_view needle, size_t from, size_t& matchEnd) {
    matchEnd = std::string_view::npos;
    if (needle.empty() || from >= s.size()) return std::string_view::npos;

    // Fold the needle once; a short needle stays on the stack.
    std::array<char32_t, 64> local;
    std::u32string heap;
    char32_t* folded = local.data();
    size_t count = 0;
    if (needle.size() > local.size()) {
        heap.resize(needle.size());
        folded = heap.data();
    }
    for (size_t i = 0, len = 0; i < needle.size(); i += len)
        folded[count++] = FoldSimple(DecodeAt(needle, i, len));

    for (size_t start = from; start < s.size();) {
        // Most text is ASCII: skip a byte that cannot start the match without decoding it.
        const auto byte = static_cast<unsigned char>(s[start]);
        if (byte < 0x80 && FoldSimple(byte) != folded[0]) {
            ++start;
            continue;
        }
        size_t len = 0;
        const char32_t first = FoldSimple(DecodeAt(s, start, len));
        if (first == folded[0]) {
            size_t j = start + len;
            size_t k = 1;
            while (k < count && j < s.size()) {
                size_t l = 0;
                if (FoldSimple(DecodeAt(s, j, l)) != folded[k]) break;
                j += l;
                ++k;
            }
            if (k == count) {
                matchEnd = j;
                return start;
            }
        }
        start += len;
    }
    return std::string_view::npos;
}

size_t FindCaseless(std::string_view s, std::string_view needle, size_t from) {
    size_t end = 0;
    return FindCaseless(s, needle, from, end);
}

namespace {

template <typename TFind>
std::string ReplaceImpl(std::string_view s, std::string_view to, bool all, TFind find) {
    size_t end = 0;
    size_t hit = find(s, 0, end);
    if (hit == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size() + to.size());
    size_t done = 0;
    while (hit != std::string_view::npos) {
        out.append(s.substr(done, hit - done));
        out.append(to);
        done = end;
        if (!all) break;
        hit = find(s, done, end);
    }
    out.append(s.substr(done));
    return out;
}

auto ExactFinder(std::string_view from) {
    return [from](std::string_view s, size_t start, size_t& end) {
        if (from.empty()) return std::string_view::npos;
        const size_t hit = s.find(from, start);
        end = hit == std::string_view::npos ? hit : hit + from.size();
        return hit;
    };
}

auto CaselessFinder(std::string_view from) {
    return [from](std::string_view s, size_t start, size_t& end) {
        return FindCaseless(s, from, start, end);
    };
}

}  // namespace

std::string ReplaceFirst(std::string_view s, std::string_view from, std::string_view to) {
    return ReplaceImpl(s, to, false, ExactFinder(from));
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    return ReplaceImpl(s, to, true, ExactFinder(from));
}

std::string ReplaceFirstCaseless(std::string_view s, std::string_view from, std::string_view to) {
    return ReplaceImpl(s, to, false, CaselessFinder(from));
}

std::string ReplaceAllCaseless(std::string_view s, std::string_view from, std::string_view to) {
    return ReplaceImpl(s, to, true, CaselessFinder(from));
}

// ---- lists ----

namespace {

// Reads a quoted item starting at s[i] == '"': "" inside stands for one quote, the first
// single quote closes it, and an unclosed quote runs to the end. i ends after the close.
std::string ReadQuoted(std::string_view s, size_t& i) {
    std::string item;
    ++i;
    while (i < s.size()) {
        const size_t quote = s.find('"', i);
        if (quote == std::string_view::npos) {
            item.append(s.substr(i));
            i = s.size();
            break;
        }
        item.append(s.substr(i, quote - i));
        i = quote + 1;
        if (i < s.size() && s[i] == '"') {
            item.push_back('"');
            ++i;
        } else {
            break;
        }
    }
    return item;
}

TStrings SplitDelimited(std::string_view s, char delimiter, bool strict) {
    // Everything after a NUL is ignored, as the classic list reader stops there.
    s = s.substr(0, std::min(s.size(), s.find('\0')));
    TStrings items;
    size_t i = 0;
    auto skipBlanks = [&] {
        if (!strict)
            while (i < s.size() && IsBlank(static_cast<unsigned char>(s[i]))) ++i;
    };
    skipBlanks();
    while (i < s.size()) {
        if (s[i] == '"') {
            items.push_back(ReadQuoted(s, i));
        } else {
            const size_t b = i;
            while (i < s.size() && s[i] != delimiter &&
                   (strict || !IsBlank(static_cast<unsigned char>(s[i]))))
                ++i;
            items.emplace_back(s.substr(b, i - b));
        }
        skipBlanks();
        if (i < s.size() && s[i] == delimiter) {
            // A delimiter at the very end still closes an (empty) last item.
            if (i + 1 == s.size()) items.emplace_back();
            ++i;
            skipBlanks();
        }
    }
    return items;
}

}  // namespace

TStrings SplitCommaText(std::string_view s) { return SplitDelimited(s, ',', false); }

TStrings SplitDelimitedStrict(std::string_view s, char delimiter) {
    return SplitDelimited(s, delimiter, true);
}

TStrings SplitLines(std::string_view text) {
    TStrings lines;
    size_t b = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.emplace_back(text.substr(b, i - b));
            i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            b = i;
        } else {
            ++i;
        }
    }
    if (b < text.size()) lines.emplace_back(text.substr(b));
    return lines;
}

// ---- numbers ----

namespace {

inline bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

bool TryStrToFloat(std::string_view s, double& value) noexcept {
    return TryStrToFloat(s, value, FormatSettings().DecimalSeparator);
}

bool TryStrToFloat(std::string_view s, double& value, char decimalSeparator) noexcept {
    value = 0;
    size_t b = 0;
    size_t e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    s = s.substr(b, e - b);

    // Check the grammar first: from_chars alone would accept "inf", "nan" and always "."
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t mantissa = i;
    size_t digits = 0;
    size_t separatorAt = std::string_view::npos;
    size_t significantAt = std::string_view::npos;  // first digit other than 0
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (IsDigit(c)) {
            ++digits;
            if (c != '0' && significantAt == std::string_view::npos) significantAt = i;
        } else if (c == decimalSeparator && separatorAt == std::string_view::npos) {
            separatorAt = i;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    const size_t mantissaEnd = i;
    int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        if (i == s.size() || !IsDigit(s[i])) return false;
        for (; i < s.size() && IsDigit(s[i]); ++i)
            if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
        if (expNegative) exponent = -exponent;
    }
    if (i != s.size()) return false;
    if (significantAt == std::string_view::npos) return true;  // all zeros: 0, never -0

    // from_chars knows only "." and no leading "+": hand it a mapped copy when needed.
    std::string_view body = s.substr(mantissa);
    std::array<char, 128> local{};
    std::string heap;
    const bool needsMapping = separatorAt != std::string_view::npos && decimalSeparator != '.';
    if (needsMapping || negative) {
        const size_t size = body.size() + (negative ? 1 : 0);
        char* out = local.data();
        if (size > local.size()) {
            try {
                heap.resize(size);
            } catch (...) {
                return false;
            }
            out = heap.data();
        }
        size_t o = 0;
        if (negative) out[o++] = '-';
        for (size_t k = 0; k < body.size(); ++k)
            out[o++] = mantissa + k == separatorAt ? '.' : body[k];
        body = std::string_view(out, size);
    }
    double result = 0;
    const auto [ptr, ec] =
        std::from_chars(body.data(), body.data() + body.size(), result, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too small to represent is zero; too large is a failure. The decimal exponent of
        // the first significant digit tells which.
        const size_t pointAt = separatorAt == std::string_view::npos ? mantissaEnd : separatorAt;
        const int64_t lead = significantAt < pointAt
                                 ? static_cast<int64_t>(pointAt - significantAt) - 1
                                 : -static_cast<int64_t>(significantAt - pointAt);
        if (lead + exponent > 0) return false;
        value = 0;
        return true;
    }
    if (ec != std::errc() || ptr != body.data() + body.size() || !std::isfinite(result))
        return false;
    value = result == 0 ? 0.0 : result;
    return true;
}

namespace {

template <typename T>
bool TryStrToWhole(std::string_view s, T& value) noexcept {
    value = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    // Accumulate toward the negative side, which holds the one extra value.
    T result = 0;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i])) return false;
        const T digit = static_cast<T>(s[i] - '0');
        if (result < (std::numeric_limits<T>::min() + digit) / 10) return false;
        result = static_cast<T>(result * 10 - digit);
    }
    if (!negative) {
        if (result == std::numeric_limits<T>::min()) return false;
        result = static_cast<T>(-result);
    }
    value = result;
    return true;
}

}  // namespace

bool TryStrToInt(std::string_view s, int32_t& value) noexcept { return TryStrToWhole(s, value); }

bool TryStrToInt64(std::string_view s, int64_t& value) noexcept { return TryStrToWhole(s, value); }

int32_t StrToIntDef(std::string_view s, int32_t fallback) noexcept {
    int32_t value = 0;
    return TryStrToInt(s, value) ? value : fallback;
}

std::string IntToStr(int64_t value) {
    std::array<char, 24> buf{};
    const auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), ptr);
}

// ---- FormatFloat ----

namespace {

// What a picture section asks for.
struct TPictureSection {
    std::string_view text;
    int intPlaceholders = 0;
    int minInt = 0;  // placeholders from the first "0" to the decimal point
    int maxFrac = 0;
    int minFrac = 0;  // up to the last "0" after the decimal point
    bool grouping = false;
    bool hasPoint = false;
};

TPictureSection AnalyseSection(std::string_view text) {
    TPictureSection sec;
    sec.text = text;
    int firstZero = -1;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        switch (c) {
        case '"':
        case '\'': quote = c; break;
        case '0':
        case '#':
            if (sec.hasPoint) {
                ++sec.maxFrac;
                if (c == '0') sec.minFrac = sec.maxFrac;
            } else {
                if (c == '0' && firstZero < 0) firstZero = sec.intPlaceholders;
                ++sec.intPlaceholders;
            }
            break;
        case '.': sec.hasPoint = true; break;
        case ',': sec.grouping = true; break;
        default: break;
        }
    }
    if (firstZero >= 0) sec.minInt = sec.intPlaceholders - firstZero;
    return sec;
}

// Splits the picture at ";" outside quotes into at most three sections.
int SplitSections(std::string_view picture, std::array<std::string_view, 3>& sections) {
    int n = 0;
    size_t b = 0;
    char quote = 0;
    for (size_t i = 0; i < picture.size() && n < 2; ++i) {
        const char c = picture[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections[n++] = picture.substr(b, i - b);
            b = i + 1;
        }
    }
    // A third ";" and what follows belong to the zero section, as nothing reads past it.
    std::string_view last = picture.substr(b);
    quote = 0;
    for (size_t i = 0; i < last.size(); ++i) {
        const char c = last[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            last = last.substr(0, i);
            break;
        }
    }
    sections[n++] = last;
    return n;
}

// True when magnitude (finite, > 0) lies exactly halfway between two multiples of
// 10^-decimals: then magnitude * 2 * 10^decimals is an odd integer, which for odd m in
// magnitude = m * 2^e (and odd 5^decimals) happens exactly when e == -(decimals + 1).
bool IsExactTie(double magnitude, int decimals) noexcept {
    int exp = 0;
    const double m = std::frexp(magnitude, &exp);
    auto mant = static_cast<uint64_t>(std::ldexp(m, 53));
    int e = exp - 53;
    const int zeros = std::countr_zero(mant);
    mant >>= zeros;
    e += zeros;
    return e == -(decimals + 1);
}

// Decimal digits of a magnitude rounded to a number of places, held in a buffer that stays
// on the stack for every realistic picture.
class TRoundedDigits final {
public:
    // magnitude is finite and >= 0. Rounds half away from zero on the exact binary value.
    TRoundedDigits(double magnitude, int decimals) {
        const bool tie = magnitude > 0 && IsExactTie(magnitude, decimals);
        const int precision = tie ? decimals + 1 : decimals;
        // One spare byte in front for a carry, up to 309 integer digits, a point, the fraction.
        const size_t need = static_cast<size_t>(precision) + 320;
        char* buf = FLocal.data();
        if (need > FLocal.size()) {
            FHeap.resize(need);
            buf = FHeap.data();
        }
        char* first = buf + 1;
        const auto [ptr, ec] =
            std::to_chars(first, buf + need, magnitude, std::chars_format::fixed, precision);
        char* last = ec == std::errc() ? ptr : first;
        char* point = std::find(first, last, '.');
        char* fracEnd = last;
        if (tie) {
            // The exact value ends in a 5 one digit further: drop it and round up.
            --fracEnd;
            bool carry = true;
            for (char* d = fracEnd; carry && d-- > first;) {
                if (*d == '.') continue;
                if (*d == '9') {
                    *d = '0';
                } else {
                    ++*d;
                    carry = false;
                }
            }
            if (carry) *--first = '1';
        }
        while (first < point && *first == '0') ++first;
        FInt = std::string_view(first, static_cast<size_t>(point - first));
        if (point < fracEnd)
            FFrac = std::string_view(point + 1, static_cast<size_t>(fracEnd - point - 1));
    }
    TRoundedDigits(const TRoundedDigits&) = delete;
    TRoundedDigits& operator=(const TRoundedDigits&) = delete;

    // Integer digits without leading zeros ("" for zero), and the fraction digits.
    std::string_view IntPart() const noexcept { return FInt; }
    std::string_view FracPart() const noexcept { return FFrac; }
    bool IsZero() const noexcept {
        return FInt.empty() && FFrac.find_first_not_of('0') == std::string_view::npos;
    }

private:
    std::array<char, 400> FLocal;
    std::string FHeap;
    std::string_view FInt;
    std::string_view FFrac;
};

std::string RenderSection(const TPictureSection& sec, const TRoundedDigits& digits, bool minus,
                          char decimalSeparator, char thousandSeparator) {
    const std::string_view intDigits = digits.IntPart();
    // The integer digits, padded with zeros to the placeholders that always show.
    const int pad = std::max(0, sec.minInt - static_cast<int>(intDigits.size()));
    const int nInt = static_cast<int>(intDigits.size()) + pad;
    std::string_view frac = digits.FracPart();
    while (static_cast<int>(frac.size()) > sec.minFrac && frac.back() == '0') frac.remove_suffix(1);

    std::string out;
    out.reserve(sec.text.size() + static_cast<size_t>(nInt + nInt / 3) + frac.size() + 2);
    if (minus) out.push_back('-');

    int emitted = 0;
    auto emitIntDigits = [&](int upTo) {
        for (; emitted < upTo; ++emitted) {
            out.push_back(emitted < pad ? '0' : intDigits[static_cast<size_t>(emitted - pad)]);
            const int remaining = nInt - 1 - emitted;
            if (sec.grouping && thousandSeparator != '\0' && remaining > 0 && remaining % 3 == 0)
                out.push_back(thousandSeparator);
        }
    };
    // Digits fill the integer placeholders from the right; the leftmost one takes any extra.
    const int skip = sec.intPlaceholders - nInt;
    int placeholder = 0;
    bool inFraction = false;
    size_t fracAt = 0;
    char quote = 0;
    for (char c : sec.text) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                out.push_back(c);
            continue;
        }
        switch (c) {
        case '"':
        case '\'': quote = c; break;
        case '0':
        case '#':
            if (inFraction) {
                if (fracAt < frac.size()) out.push_back(frac[fracAt++]);
            } else {
                const int slot = placeholder++;
                emitIntDigits(std::max(0, slot - skip + 1));
            }
            break;
        case '.':
            if (!inFraction) {
                inFraction = true;
                emitIntDigits(nInt);
                if (!frac.empty()) out.push_back(decimalSeparator);
            }
            break;
        case ',': break;
        default: out.push_back(c); break;
        }
    }
    if (!inFraction && sec.intPlaceholders > 0) emitIntDigits(nInt);
    return out;
}

}  // namespace

std::string FormatFloat(std::string_view picture, double value) {
    const TFormatSettings& fs = FormatSettings();
    return FormatFloat(picture, value, fs.DecimalSeparator, fs.ThousandSeparator);
}

std::string FormatFloat(std::string_view picture, double value, char decimalSeparator,
                        char thousandSeparator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) value = 0.0;  // -0.0 takes the positive or zero section, unsigned

    if (picture.empty()) {
        std::array<char, 32> buf{};
        const auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
        std::string out(buf.data(), ptr);
        const size_t point = out.find('.');
        if (point != std::string::npos) out[point] = decimalSeparator;
        return out;
    }

    std::array<std::string_view, 3> texts;
    const int count = SplitSections(picture, texts);
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const bool useNegative = negative && count >= 2 && !texts[1].empty();
    const TPictureSection sec = AnalyseSection(texts[useNegative ? 1 : 0]);

    const TRoundedDigits digits(magnitude, sec.maxFrac);
    if (digits.IsZero()) {
        // Whatever rounds to zero shows as zero: the zero section when there is one,
        // else the positive section, never with a minus sign.
        const TPictureSection zero =
            AnalyseSection(count >= 3 && !texts[2].empty() ? texts[2] : texts[0]);
        return RenderSection(zero, TRoundedDigits(0.0, zero.maxFrac), false, decimalSeparator,
                             thousandSeparator);
    }
    return RenderSection(sec, digits, negative && !useNegative, decimalSeparator,
                         thousandSeparator);
}

// ---- file names ----

namespace {

bool IsPathDelimiter(char c) noexcept {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

size_t NameStart(std::string_view path) noexcept {
    for (size_t i = path.size(); i > 0; --i)
        if (IsPathDelimiter(path[i - 1])) return i;
    return 0;
}

// Where the extension of the last component begins; path.size() when it has none.
size_t ExtensionStart(std::string_view path) noexcept {
    const size_t nameStart = NameStart(path);
    const size_t dot = path.rfind('.');
    return dot == std::string_view::npos || dot < nameStart ? path.size() : dot;
}

}  // namespace

std::string ExtractFilePath(std::string_view path) {
    return std::string(path.substr(0, NameStart(path)));
}

std::string ExtractFileName(std::string_view path) {
    return std::string(path.substr(NameStart(path)));
}

std::string ExtractFileExt(std::string_view path) {
    return std::string(path.substr(ExtensionStart(path)));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    std::string result(path.substr(0, ExtensionStart(path)));
    result += ext;
    return result;
}
