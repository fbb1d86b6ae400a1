// OFX 1.02 writer: the document frame, message sets, statements, transactions and the
// security list, appended line by line to the caller's list.
//
// The writer is fast enough for a million transactions a second, and allocates nothing per
// line beyond the line's own text: element lines are built in place, dates and numbers go
// through stack buffers, and payee and memo are filtered in buffers of their own on the stack.
#include "formats/OFXParser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "model/ParserCommons.h"
#include "model/utils_cmd.h"

namespace {

using P = TOFXParser;

constexpr TAccountTypeCode kCodeCreditCard = 2;
constexpr TAccountTypeCode kCodeInvestment = 4;
constexpr TAccountTypeCode kCodeLineOfCredit = 7;
constexpr TAccountTypeCode kCodeSavings = 8;

constexpr std::string_view kDefaultPicture = "yyyyMMDDHHNNSS\".000\"";
constexpr std::string_view kAmountPicture = "0.00;-0.00";
constexpr std::string_view kUnitsPicture = "0.0000;-0.0000";

bool IsTarget(int32_t target) noexcept { return P::SelectedOFXVersion == target; }
bool IsWestern() { return P::OFXEncoding == "Western"; }

// ---- block names ----

struct TBlockNames {
    std::string_view MessageSet;
    std::string_view TransactionResponse;
    std::string_view StatementResponse;
    std::string_view AccountAggregate;
    std::string_view TransactionList;
};

constexpr TBlockNames kCreditCardBlocks{"CREDITCARDMSGSRSV1", "CCSTMTTRNRS", "CCSTMTRS",
                                        "CCACCTFROM", "BANKTRANLIST"};
constexpr TBlockNames kInvestmentBlocks{"INVSTMTMSGSRSV1", "INVSTMTTRNRS", "INVSTMTRS",
                                        "INVACCTFROM", "INVTRANLIST"};
constexpr TBlockNames kBankBlocks{"BANKMSGSRSV1", "STMTTRNRS", "STMTRS", "BANKACCTFROM",
                                  "BANKTRANLIST"};

const TBlockNames& BlocksFor(TAccountTypeCode effective) noexcept {
    switch (effective) {
    case kCodeCreditCard: return kCreditCardBlocks;
    case kCodeInvestment: return kInvestmentBlocks;
    default: return kBankBlocks;
    }
}

// ---- lines ----

void AddLine(TStrings& lines, std::string_view text) { lines.emplace_back(text); }

// "<" + name + ">" or "</" + name + ">" as one line, built in place.
void AddAggregate(TStrings& lines, std::string_view name, bool closing) {
    std::string& line = lines.emplace_back();
    line.reserve(name.size() + 3);
    line.append(closing ? "</" : "<");
    line.append(name);
    line.push_back('>');
}

enum class TValueFilter : uint8_t { Plain, Escape };

// The bytes the value filters change: line breaks always, markup under Escape.
constexpr uint8_t kLineBreak = 1;
constexpr uint8_t kMarkup = 2;

constexpr std::array<uint8_t, 256> kSpecialBytes = [] {
    std::array<uint8_t, 256> table{};
    table['\r'] = kLineBreak;
    table['\n'] = kLineBreak;
    table['&'] = kMarkup;
    table['<'] = kMarkup;
    table['>'] = kMarkup;
    return table;
}();

uint8_t SpecialMask(TValueFilter filter) noexcept {
    return filter == TValueFilter::Escape ? kLineBreak | kMarkup : kLineBreak;
}

// Position of the first byte from `from` on that mask marks; s.size() when none.
size_t FindSpecial(std::string_view s, size_t from, uint8_t mask) noexcept {
    while (from < s.size() && (kSpecialBytes[static_cast<unsigned char>(s[from])] & mask) == 0) {
        ++from;
    }
    return from;
}

size_t EscapedSize(std::string_view s) noexcept {
    size_t size = s.size();
    for (const char c : s) {
        size += c == '&' ? 4 : (c == '<' || c == '>') ? 3 : 0;
    }
    return size;
}

// Appends value to line: CR and LF become spaces (an element never spans lines), and under
// Escape the three markup characters become entities.
void AppendValue(std::string& line, std::string_view value, TValueFilter filter) {
    const uint8_t mask = SpecialMask(filter);
    size_t from = 0;
    while (from < value.size()) {
        const size_t at = FindSpecial(value, from, mask);
        line.append(value.substr(from, at - from));
        if (at == value.size()) {
            break;
        }
        switch (value[at]) {
        case '&': line.append("&amp;"); break;
        case '<': line.append("&lt;"); break;
        case '>': line.append("&gt;"); break;
        default: line.push_back(' '); break;
        }
        from = at + 1;
    }
}

// The element line of AddOFXTag with a choice of filter for the value.
void AddElement(TStrings& lines, std::string_view tag, std::string_view value,
                TValueFilter filter = TValueFilter::Plain, bool closeThisTag = false) {
    value = TrimView(value);
    if (value.empty()) {
        return;
    }
    const bool close = P::CloseAllTags || closeThisTag;
    const size_t valueSize = filter == TValueFilter::Escape ? EscapedSize(value) : value.size();
    std::string& line = lines.emplace_back();
    line.reserve(tag.size() + valueSize + (close ? tag.size() + 1 : 0));
    line.append(tag);
    AppendValue(line, value, filter);
    if (close && !tag.empty()) {
        line.append("</");
        line.append(tag.substr(1));
    }
}

// A fixed line of a tag and a value that is always written, even empty, never closed.
void AddFixedValueLine(TStrings& lines, std::string_view tag, std::string_view value) {
    std::string& line = lines.emplace_back();
    line.reserve(tag.size() + EscapedSize(value));
    line.append(tag);
    AppendValue(line, value, TValueFilter::Escape);
}

// ---- time zone ----

// The suffix of a date text: "[H]" with H the whole hours of the local UTC offset now, or
// nothing for the targets that take no zone. Taken once per operation that writes many dates.
struct TZoneSuffix {
    std::array<char, 8> Text{};
    size_t Size = 0;
    std::string_view View() const noexcept { return {Text.data(), Size}; }
};

// Whole hours of the local offset from UTC now, truncated toward zero; false when the
// platform cannot tell.
bool LocalOffsetHours(int32_t& hours) noexcept {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr) {
        return false;
    }
    // The local wall-clock time read as if it were UTC, less the moment itself.
    using namespace std::chrono;
    const year_month_day day{year{local.tm_year + 1900},
                             month{static_cast<unsigned>(local.tm_mon + 1)},
                             std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    if (!day.ok()) {
        return false;
    }
    const int64_t wall = int64_t{sys_days{day}.time_since_epoch().count()} * 86400 +
                         int64_t{local.tm_hour} * 3600 + int64_t{local.tm_min} * 60 + local.tm_sec;
    hours = static_cast<int32_t>((wall - static_cast<int64_t>(now)) / 3600);
    return true;
}

bool TargetTakesNoZone() noexcept {
    return IsTarget(OFXVersionPeachTree) || IsTarget(OFXVersionMSMoney99);
}

TZoneSuffix CurrentZoneSuffix() {
    TZoneSuffix suffix;
    if (TargetTakesNoZone()) {
        return suffix;
    }
    int32_t hours = 0;
    if (!LocalOffsetHours(hours)) {
        hours = 0;
    }
    hours = std::min(hours, 12);
    char* out = suffix.Text.data();
    *out++ = '[';
    out = std::to_chars(out, suffix.Text.data() + suffix.Text.size() - 1, hours).ptr;
    *out++ = ']';
    suffix.Size = static_cast<size_t>(out - suffix.Text.data());
    return suffix;
}

// ---- dates ----

enum class TPictureKind : uint8_t { Default, Seconds, Day, Other };

TPictureKind KindOf(std::string_view picture) noexcept {
    if (picture.empty() || picture == kDefaultPicture) return TPictureKind::Default;
    if (picture == "YYYYMMDDHHNNSS" || picture == "yyyyMMDDHHNNSS") return TPictureKind::Seconds;
    if (picture == "YYYYMMDD" || picture == "yyyyMMDD") return TPictureKind::Day;
    return TPictureKind::Other;
}

// A date text in a buffer of its own: the fixed pictures need no heap.
struct TDateText {
    std::array<char, 48> Buffer{};
    size_t Size = 0;
    std::string Other;  // a caller's own picture
    bool InOther = false;
    std::string_view View() const noexcept {
        return InOther ? std::string_view(Other) : std::string_view(Buffer.data(), Size);
    }
};

char* PutDigits(char* out, int32_t value, int digits) noexcept {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

// A date the platform can format: a calendar date in years 1 to 9999.
bool Formattable(TDate d) noexcept {
    int32_t year = 0, month = 0, day = 0;
    DecodeDate(d, year, month, day);
    return year != 0;
}

void FormatPicture(TDate d, std::string_view picture, TDateText& text) {
    const TPictureKind kind = KindOf(picture);
    if (kind == TPictureKind::Other) {
        text.Other = FormatDateTime(picture, d);
        text.InOther = true;
        return;
    }
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(d, year, month, day);
    char* out = text.Buffer.data();
    out = PutDigits(out, year, 4);
    out = PutDigits(out, month, 2);
    out = PutDigits(out, day, 2);
    if (kind != TPictureKind::Day) {
        DecodeTime(d, hour, minute, second, msec);
        out = PutDigits(out, hour, 2);
        out = PutDigits(out, minute, 2);
        out = PutDigits(out, second, 2);
        if (kind == TPictureKind::Default) {
            std::memcpy(out, ".000", 4);
            out += 4;
        }
    }
    text.Size = static_cast<size_t>(out - text.Buffer.data());
    text.InOther = false;
}

void AppendSuffix(TDateText& text, const TZoneSuffix& zone) {
    if (text.InOther) {
        text.Other.append(zone.View());
        return;
    }
    std::memcpy(text.Buffer.data() + text.Size, zone.Text.data(), zone.Size);
    text.Size += zone.Size;
}

// The date text of OFXDateToStr, with the zone suffix already taken.
void FormatOFXDate(TDate d, std::string_view picture, const TZoneSuffix& zone, TDateText& text) {
    if (IsTarget(OFXVersionPeachTree)) {
        picture = "yyyyMMDD";
    } else if (IsTarget(OFXVersionMSMoney99) || IsTarget(OFXVersionDominio)) {
        picture = "YYYYMMDDHHNNSS";
    } else if (picture.empty()) {
        picture = kDefaultPicture;
    }
    if (!TargetTakesNoZone() && d == 0) {
        d = Now();
    }
    if (!Formattable(d)) {
        // A value outside the calendar: the current moment in the default picture instead.
        FormatPicture(Now(), kDefaultPicture, text);
    } else {
        FormatPicture(d, picture, text);
    }
    AppendSuffix(text, zone);
}

// ---- text filters ----

// Under "Western": one "?" per character outside ASCII, a space for each control character.
// Writes at most s.size() bytes to out, which may be s.data() itself.
size_t NormalizeInto(std::string_view s, char* out) noexcept {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out[n++] = c < 0x20 ? ' ' : static_cast<char>(c);
            ++i;
        } else {
            // Measured before writing: in place, out[n] may be s[i] itself.
            const size_t length = std::max<size_t>(1, CharByteLength(s, i));
            out[n++] = '?';
            i += length;
        }
    }
    return n;
}

bool NeedsNormalizing(std::string_view s) noexcept {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u >= 0x80;
    });
}

bool StartsWithBreak(std::string_view s, size_t i) noexcept {
    if (s.size() - i < 4 || s[i] != '<' || s[i + 3] != '>') return false;
    return (s[i + 1] | 0x20) == 'b' && (s[i + 2] | 0x20) == 'r';
}

// Payee and memo on their way to the document: a view into the transaction's own text until a
// step changes it, then a view into a buffer of its own. Each step writes no more bytes than
// it reads, front to back, so it can run in place.
class TWorkText final {
public:
    TWorkText() = default;
    TWorkText(const TWorkText&) = delete;
    TWorkText& operator=(const TWorkText&) = delete;

    std::string_view View() const noexcept { return FView; }
    bool Empty() const noexcept { return FView.empty(); }
    void Refer(std::string_view s) noexcept { FView = s; }
    void Assign(std::string s) {
        FHeap = std::move(s);
        FView = FHeap;
    }
    void CopyFrom(std::string_view s) {
        char* out = Target(s.size());
        std::memmove(out, s.data(), s.size());
        FView = std::string_view(out, s.size());
    }
    // Removes every "<br>" (any letter case), then every ">" and "<".
    void RemoveMarkup() {
        if (std::none_of(FView.begin(), FView.end(), [](char c) { return c == '<' || c == '>'; })) {
            return;
        }
        const std::string_view in = FView;
        char* out = Target(in.size());
        size_t n = 0;
        for (size_t i = 0; i < in.size();) {
            if (StartsWithBreak(in, i)) {
                i += 4;
            } else if (in[i] == '<' || in[i] == '>') {
                ++i;
            } else {
                out[n++] = in[i++];
            }
        }
        FView = std::string_view(out, n);
    }
    // Trims, then keeps the first limit characters (none for a limit of 0 or below).
    void TrimCut(int64_t limit) noexcept {
        FView = TrimView(FView);
        if (limit <= 0) {
            FView = {};
        } else if (FView.size() > static_cast<uint64_t>(limit)) {
            const int64_t next = std::min<int64_t>(limit, INT32_MAX - 1) + 1;
            FView = FView.substr(0, ByteOffsetOfChar(FView, static_cast<int32_t>(next)));
        }
    }
    void Normalize() {
        if (!NeedsNormalizing(FView)) return;
        const std::string_view in = FView;
        char* out = Target(in.size());
        FView = std::string_view(out, NormalizeInto(in, out));
    }
    void AmpersandsToSpaces() {
        if (FView.find('&') == std::string_view::npos) return;
        const std::string_view in = FView;
        char* out = Target(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            out[i] = in[i] == '&' ? ' ' : in[i];
        }
        FView = std::string_view(out, in.size());
    }

private:
    // Room for n bytes; when the text already lives in the buffer chosen, at or before it.
    char* Target(size_t n) {
        const char* data = FView.data();
        const bool inHeap =
            !FHeap.empty() && data >= FHeap.data() && data <= FHeap.data() + FHeap.size();
        if (inHeap && n <= FHeap.size()) return FHeap.data();
        if (n <= FInline.size()) return FInline.data();
        std::string bigger(n, '\0');
        FHeap.swap(bigger);
        return FHeap.data();
    }

    std::string_view FView;
    std::array<char, 1024> FInline;
    std::string FHeap;
};

// ---- the document being written ----

// Occurrences of each deterministic identifier in one document, by its hash (the identifier
// is "R" and the hash's digits, so equal hashes are equal identifiers). The hashes seen sit in
// one open-addressing array of 4-byte slots that grows by doubling (a million identifiers take
// 8 MB, and no allocation per transaction); the few hashes seen more than once keep their
// count in a second, small table. (A standard unordered map, a node per hash, made writing a
// million deterministic identifiers take twice as long.)
class TIdentifierCounts final {
public:
    // Counts one more occurrence of hash and returns the count (1 for the first).
    uint32_t Add(uint32_t hash) {
        if (hash == 0) return ++FZeroCount;  // 0 marks an empty slot
        if (Insert(FSeen, FSeenUsed, hash)) return 1;
        Insert(FRepeated, FRepeatedUsed, hash);
        return ++FRepeatCounts[SlotOf(FRepeated, hash)] + 1;
    }
    // Empties the tables but keeps their room: the next document is usually as large.
    void Clear() noexcept {
        if (FSeenUsed != 0) std::fill(FSeen.begin(), FSeen.end(), 0u);
        if (FRepeatedUsed != 0) {
            std::fill(FRepeated.begin(), FRepeated.end(), 0u);
            std::fill(FRepeatCounts.begin(), FRepeatCounts.end(), 0u);
        }
        FSeenUsed = FRepeatedUsed = 0;
        FZeroCount = 0;
    }

private:
    static size_t SlotOf(const std::vector<uint32_t>& slots, uint32_t hash) noexcept {
        // Fibonacci hashing: the product's high bits pick the slot.
        const size_t mask = slots.size() - 1;
        const int shift = 64 - std::countr_zero(slots.size());
        size_t i = static_cast<size_t>((uint64_t{hash} * 0x9E3779B97F4A7C15ull) >> shift);
        while (slots[i] != 0 && slots[i] != hash) i = (i + 1) & mask;
        return i;
    }
    // Adds hash; false when it was there already.
    bool Insert(std::vector<uint32_t>& slots, size_t& used, uint32_t hash) {
        if ((used + 1) * 4 > slots.size() * 3) Grow(slots);
        const size_t i = SlotOf(slots, hash);
        if (slots[i] == hash) return false;
        slots[i] = hash;
        ++used;
        return true;
    }
    void Grow(std::vector<uint32_t>& slots) {
        std::vector<uint32_t> old(std::max<size_t>(64, slots.size() * 2));
        old.swap(slots);
        std::vector<uint32_t> oldCounts;
        const bool repeated = &slots == &FRepeated;
        if (repeated) {
            oldCounts.swap(FRepeatCounts);
            FRepeatCounts.assign(slots.size(), 0);
        }
        for (size_t i = 0; i < old.size(); ++i) {
            if (old[i] == 0) continue;
            const size_t j = SlotOf(slots, old[i]);
            slots[j] = old[i];
            if (repeated) FRepeatCounts[j] = oldCounts[i];
        }
    }

    std::vector<uint32_t> FSeen;
    size_t FSeenUsed = 0;
    std::vector<uint32_t> FRepeated;      // hashes seen twice or more
    std::vector<uint32_t> FRepeatCounts;  // occurrences beyond the first, by FRepeated's slot
    size_t FRepeatedUsed = 0;
    uint32_t FZeroCount = 0;
};

// What the writer keeps from AddOFXHeader to AddOFXFooter: the message set left open and the
// deterministic identifiers written. The writer writes one document at a time; lines written
// with no header before them count towards the document that the next header or footer ends.
struct TDocumentState {
    const TBlockNames* OpenSet = nullptr;
    TIdentifierCounts Identifiers;

    void Reset() noexcept {
        OpenSet = nullptr;
        Identifiers.Clear();
    }
};

TDocumentState& Document() {
    static TDocumentState state;
    return state;
}

// ---- numbers ----

std::string Amount(double value) { return FormatFloat(kAmountPicture, value); }

// ---- transactions ----

bool IsCheck(const TParsedTransaction& T) {
    if (T.CheckNum().empty() || P::EffectiveAccountType(T.AccountType()) == kCodeCreditCard) {
        return false;
    }
    if (P::NonNumericChecks) return true;
    int32_t number = 0;
    return TryStrToInt(T.CheckNum(), number) && number != 0;
}

bool PayeeMayBeLong() noexcept {
    return IsTarget(OFXVersionYNAB) || P::SelectedQFXVersion == QFXVersionYNAB;
}

// Payee p and memo m as they are written (the eight steps of the payee and memo rule).
void PayeeAndMemo(const TParsedTransaction& T, bool check, TWorkText*& p, TWorkText*& m) {
    const bool western = IsWestern();
    p->Refer(T.Payee());
    m->Refer(T.Memo());
    p->RemoveMarkup();
    m->RemoveMarkup();
    if (western) {
        p->TrimCut(255);
        p->Normalize();
        m->TrimCut(255);
        m->Normalize();
    }
    if (P::SwitchPayeeDescription) std::swap(p, m);
    if (P::AddDescriptionToPayee) {
        std::string joined(p->View());
        joined += ' ';
        joined += m->View();
        p->Assign(std::move(joined));
    }
    if (P::PayeeMemoDuplicate) {
        if (p->Empty() && m->Empty()) {
            if (check) {
                // The default goes through the payee's own filter: a check number may hold "<".
                p->Assign("CHECK " + T.CheckNum());
                p->RemoveMarkup();
            } else {
                p->Assign("No Payee");
            }
        } else if (!p->Empty() && m->Empty() && !check) {
            m->CopyFrom(p->View());
        } else if (p->Empty() && !m->Empty() && !check) {
            p->Assign(CleanupMemoForPayee(m->View()));
        }
    }
    p->TrimCut(PayeeMayBeLong() ? 255 : 32);
    m->TrimCut(MemoLimit);
    if (western) {
        p->Normalize();
        m->Normalize();
    }
    p->AmpersandsToSpaces();
    m->AmpersandsToSpaces();
}

// "R", the hash of date text, amount text and the payee's first 30 characters upper-cased, and
// from the second occurrence in the document on "-2", "-3" and so on.
std::string DeterministicIdentifier(std::string_view dateText, std::string_view amountText,
                                    std::string_view payee) {
    std::array<char, 256> key{};
    std::string_view head = payee;
    if (head.size() > 30) head = head.substr(0, ByteOffsetOfChar(head, 31));
    size_t n = 0;
    std::string spill;
    char* out = key.data();
    const size_t size = dateText.size() + amountText.size() + head.size();
    if (size > key.size()) {
        spill.resize(size);
        out = spill.data();
    }
    for (const std::string_view part : {dateText, amountText, head}) {
        std::memcpy(out + n, part.data(), part.size());
        n += part.size();
    }
    for (size_t i = dateText.size() + amountText.size(); i < n; ++i) {
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - ('a' - 'A'));
    }
    const uint32_t hash = FNV1aHash32(std::string_view(out, n));
    const uint32_t occurrence = Document().Identifiers.Add(hash);
    // "R", ten digits at most, "-" and ten digits at most.
    std::array<char, 24> text{};
    text[0] = 'R';
    char* end = std::to_chars(text.data() + 1, text.data() + 12, hash).ptr;
    if (occurrence > 1) {
        *end = '-';
        end = std::to_chars(end + 1, text.data() + text.size(), occurrence).ptr;
    }
    return std::string(text.data(), end);
}

// "R", the current moment to the millisecond and the next unit counter value.
struct TIdentifierText {
    std::array<char, 40> Text{};
    size_t Size = 0;
    std::string_view View() const noexcept { return {Text.data(), Size}; }
};

TIdentifierText TimeIdentifier() {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    const TDate now = Now();
    DecodeDate(now, year, month, day);
    DecodeTime(now, hour, minute, second, msec);
    TIdentifierText identifier;
    char* out = identifier.Text.data();
    *out++ = 'R';
    out = PutDigits(out, year, 4);
    out = PutDigits(out, month, 2);
    out = PutDigits(out, day, 2);
    out = PutDigits(out, hour, 2);
    out = PutDigits(out, minute, 2);
    out = PutDigits(out, second, 2);
    out = PutDigits(out, msec, 3);
    out = std::to_chars(out, identifier.Text.data() + identifier.Text.size(), P::RowCounter()).ptr;
    identifier.Size = static_cast<size_t>(out - identifier.Text.data());
    return identifier;
}

// One "<STMTTRN>" block for T as it stands (step 2 on of the transaction rule).
void WriteTransaction(TStrings& lines, const TParsedTransaction& T, const TZoneSuffix& zone) {
    const double amount = T.SplitPart() ? T.SplitAmount() : T.Amount();
    const bool check = IsCheck(T);
    AddLine(lines, "<STMTTRN>");
    AddElement(lines, "<TRNTYPE>",
               amount > 0                           ? "CREDIT"
               : check && !IsTarget(OFXVersionXero) ? "CHECK"
                                                    : "DEBIT");
    TDateText date;
    FormatOFXDate(T.Date(), {}, zone, date);
    AddElement(lines, "<DTPOSTED>", date.View());
    const std::string amountText = Amount(amount);
    AddElement(lines, "<TRNAMT>", amountText);

    TWorkText payeeText, memoText;
    TWorkText* p = &payeeText;
    TWorkText* m = &memoText;
    PayeeAndMemo(T, check, p, m);

    // A reference of blanks only is no reference: the transaction gets a generated one.
    const std::string_view reference = TrimView(T.Reference());
    if (!reference.empty() && !P::GenerateUniqueReference) {
        AddElement(lines, "<FITID>", reference, TValueFilter::Escape);
    } else if (P::DeterministicReference) {
        AddElement(lines, "<FITID>", DeterministicIdentifier(date.View(), amountText, p->View()));
    } else {
        AddElement(lines, "<FITID>", TimeIdentifier().View());
    }

    if (IsTarget(OFXVersionDominio)) {
        TDateText number;
        FormatPicture(T.Date(), "yyyyMMDD", number);
        char* end = number.Buffer.data() + number.Size;
        end = std::to_chars(end, number.Buffer.data() + number.Buffer.size(), T.Row()).ptr;
        number.Size = static_cast<size_t>(end - number.Buffer.data());
        AddElement(lines, "<CHECKNUM>", number.View());
    } else if (check) {
        std::string_view number = T.CheckNum();
        if (number.size() > 12) number = number.substr(0, ByteOffsetOfChar(number, 13));
        AddElement(lines, "<CHECKNUM>", number, TValueFilter::Escape);
    }

    const std::string_view payee = p->View();
    const std::string_view memo = m->View();
    // Under Dominio a memo that begins with the payee already names it.
    if (!IsTarget(OFXVersionDominio) || memo.substr(0, payee.size()) != payee) {
        AddElement(lines, "<NAME>", payee);
    }
    AddElement(lines, "<MEMO>", memo);
    AddLine(lines, "</STMTTRN>");
}

// Calls write for each block T is written as: T itself, or each of its parts with an amount
// when it is a split parent written part by part (the parts take its date, payee and memo).
template <typename TWrite>
void ForEachWrittenBlock(const TParsedTransaction& T, TWrite&& write) {
    if (T.SplitParent() && P::SplitTransactionsSeparate) {
        for (TParsedTransaction* part : T.Split()) {
            if (part == nullptr || part == &T) continue;
            part->SetDate(T.Date());
            part->SetPayee(T.Payee());
            if (part->Memo().empty()) {
                if (part->RawCategory().empty()) {
                    part->SetMemo(T.Memo());
                } else {
                    part->SetMemo(part->RawCategory() + " - " + T.Memo());
                }
            }
            if (part->SplitAmount() != 0) write(*part);
        }
        return;
    }
    write(T);
}

void AddTransactionWithZone(TStrings& lines, const TParsedTransaction& T, const TZoneSuffix& zone) {
    ForEachWrittenBlock(
        T, [&](const TParsedTransaction& block) { WriteTransaction(lines, block, zone); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Account type and text helpers

TAccountTypeCode TOFXParser::EffectiveAccountType(TAccountTypeCode code) {
    return code != 0 ? code : TParsedAccount::GetAccountType(DefaultAccountType);
}

TAccountTypeCode TOFXParser::EffectiveAccountType(const TParsedAccount& A) {
    return EffectiveAccountType(A.AccountType());
}

std::string TOFXParser::NormalizeASCII(std::string_view s) {
    if (!IsWestern()) return std::string(s);
    std::string out(s.size(), '\0');
    out.resize(NormalizeInto(s, out.data()));
    return out;
}

std::string TOFXParser::EscapeOFXString(std::string_view s) {
    std::string out;
    out.reserve(EscapedSize(s));
    for (const char c : s) {
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        default: out.push_back(c); break;
        }
    }
    return out;
}

int32_t TOFXParser::RowCounter() noexcept {
    // Wraps instead of overflowing after two thousand million identifiers.
    OFXRowCounter = static_cast<int32_t>(static_cast<uint32_t>(OFXRowCounter) + 1u);
    return OFXRowCounter;
}

std::string TOFXParser::GetInvestmentAction(std::string_view RawAction) {
    std::string action = AsciiUpper(TrimView(RawAction));
    const auto startsWith = [&action](std::string_view head) {
        return std::string_view(action).substr(0, head.size()) == head;
    };
    if (startsWith("BUY")) return "BUY";
    // A short sale and shares moved out both take units out of the account.
    if (startsWith("SELL") || startsWith("SHTSELL") || startsWith("SHRSOUT")) return "SELL";
    return action;
}

std::string TOFXParser::OFXDateToStr(TDate d, std::string_view ADateFormat) {
    TDateText text;
    FormatOFXDate(d, ADateFormat, CurrentZoneSuffix(), text);
    return std::string(text.View());
}

std::string TOFXParser::OFXDateToStrShort(TDate d) { return OFXDateToStr(d, "YYYYMMDD"); }

// ---------------------------------------------------------------------------------------------
// Element lines

void TOFXParser::AddOFXTag(TStrings& OFXLines, std::string_view OFXTag, std::string_view value,
                           bool CloseThisTag) {
    AddElement(OFXLines, OFXTag, value, TValueFilter::Plain, CloseThisTag);
}

void TOFXParser::TransactionItemToOFX(TStrings& OFXLines, std::string_view OFXType,
                                      std::string_view OFXValue) {
    AddElement(OFXLines, OFXType, OFXValue);
}

// ---------------------------------------------------------------------------------------------
// Document, message sets and statements

void TOFXParser::AddOFXHeader(TStrings& OFXLines, std::string_view /*INTUBID*/) {
    Document().Reset();
    const bool dominio = IsTarget(OFXVersionDominio);
    for (const std::string_view line :
         {"OFXHEADER:100", "DATA:OFXSGML", "VERSION:102", "SECURITY:NONE"}) {
        AddLine(OFXLines, line);
    }
    if (OFXEncoding == "Japanese") {
        AddLine(OFXLines, "ENCODING:USASCII");
        AddLine(OFXLines, "CHARSET:932");
    } else if (OFXEncoding == "Hebrew") {
        AddLine(OFXLines, "ENCODING:USASCII");
        AddLine(OFXLines, "CHARSET:1255");
    } else if (OFXEncoding == "Unicode" || OFXEncoding == "UTF8") {
        AddLine(OFXLines, "ENCODING:UTF-8");
        AddLine(OFXLines, "CHARSET:CSUNICODE");
    } else {
        AddLine(OFXLines, "ENCODING:USASCII");
        AddLine(OFXLines, "CHARSET:1252");
    }
    for (const std::string_view line : {"COMPRESSION:NONE", "OLDFILEUID:NONE", "NEWFILEUID:NONE",
                                        "", "<OFX>", "<SIGNONMSGSRSV1>", "<SONRS>", "<STATUS>"}) {
        AddLine(OFXLines, line);
    }
    AddElement(OFXLines, "<CODE>", "0");
    AddElement(OFXLines, "<SEVERITY>", "INFO");
    if (!dominio) AddElement(OFXLines, "<MESSAGE>", "OK");
    AddLine(OFXLines, "</STATUS>");
    AddElement(OFXLines, "<DTSERVER>", OFXDateToStr(Now()));
    AddElement(OFXLines, "<LANGUAGE>", dominio ? "POR" : "ENG");
    AddLine(OFXLines, "</SONRS>");
    AddLine(OFXLines, "</SIGNONMSGSRSV1>");
}

void TOFXParser::AddOFXFooter(TStrings& OFXLines) {
    AddLine(OFXLines, "</OFX>");
    // The document is complete; whatever comes next starts afresh.
    Document().Reset();
}

void TOFXParser::AddAccountTypeHeader(TStrings& OFXLines, const TParsedAccount& A) {
    const TBlockNames& blocks = BlocksFor(EffectiveAccountType(A));
    AddAggregate(OFXLines, blocks.MessageSet, false);
    Document().OpenSet = &blocks;
}

void TOFXParser::AddAccountTypeFooter(TStrings& OFXLines, const TParsedAccount& A) {
    TDocumentState& document = Document();
    // The set that was opened, even when A belongs to another one.
    const TBlockNames& blocks =
        document.OpenSet != nullptr ? *document.OpenSet : BlocksFor(EffectiveAccountType(A));
    AddAggregate(OFXLines, blocks.MessageSet, true);
    document.OpenSet = nullptr;
}

void TOFXParser::AddAccountHeader(TStrings& OFXLines, const TParsedAccount& A) {
    const TAccountTypeCode code = EffectiveAccountType(A);
    const TBlockNames& blocks = BlocksFor(code);
    const bool dominio = IsTarget(OFXVersionDominio);
    const TZoneSuffix zone = CurrentZoneSuffix();
    AddAggregate(OFXLines, blocks.TransactionResponse, false);
    AddElement(OFXLines, "<TRNUID>", "0");
    AddLine(OFXLines, "<STATUS>");
    AddElement(OFXLines, "<CODE>", "0");
    AddElement(OFXLines, "<SEVERITY>", "INFO");
    if (!dominio) AddElement(OFXLines, "<MESSAGE>", "OK");
    AddLine(OFXLines, "</STATUS>");
    AddAggregate(OFXLines, blocks.StatementResponse, false);
    TDateText date;
    if (code == kCodeInvestment) {
        FormatOFXDate(A.MaxDate(), {}, zone, date);
        AddElement(OFXLines, "<DTASOF>", date.View());
    }
    AddElement(OFXLines, "<CURDEF>",
               !A.Currency().empty() && !ForceCurrency ? A.Currency() : DefaultCurrency,
               TValueFilter::Escape);
    AddAggregate(OFXLines, blocks.AccountAggregate, false);
    if (code == kCodeInvestment) {
        AddElement(OFXLines, "<BROKERID>", "1");
    } else if (code != kCodeCreditCard) {
        AddElement(OFXLines, "<BANKID>",
                   !A.BankID().empty() && KeepAsInSource ? A.BankID() : DefaultBankID,
                   TValueFilter::Escape);
        if (!OFXBranchID.empty()) {
            AddElement(OFXLines, "<BRANCHID>", OFXBranchID, TValueFilter::Escape);
        }
    }
    std::string_view id = TrimView(A.TargetAccountID());
    if (id.empty()) id = TrimView(!A.AccountID().empty() ? A.AccountID() : DefaultAccountID);
    std::string accountID(id);
    std::erase(accountID, '-');
    AddElement(OFXLines, "<ACCTID>", accountID, TValueFilter::Escape);
    if (code != kCodeCreditCard && code != kCodeInvestment) {
        const std::string_view type = code == 0 ? std::string_view(DefaultAccountType)
                                      : code == kCodeLineOfCredit ? "CREDITLINE"
                                      : code == kCodeSavings      ? "SAVINGS"
                                                                  : "CHECKING";
        AddElement(OFXLines, "<ACCTTYPE>", type, TValueFilter::Escape);
    }
    AddAggregate(OFXLines, blocks.AccountAggregate, true);
    AddAggregate(OFXLines, blocks.TransactionList, false);
    FormatOFXDate(A.MinDate(), {}, zone, date);
    AddElement(OFXLines, "<DTSTART>", date.View());
    FormatOFXDate(A.MaxDate(), {}, zone, date);
    AddElement(OFXLines, "<DTEND>", date.View());
}

void TOFXParser::AddAccountFooter(TStrings& OFXLines, const TParsedAccount& A) {
    const TAccountTypeCode code = EffectiveAccountType(A);
    const TBlockNames& blocks = BlocksFor(code);
    AddAggregate(OFXLines, blocks.TransactionList, true);
    if (code != kCodeInvestment) {
        AddLine(OFXLines, "<LEDGERBAL>");
        AddElement(OFXLines, "<BALAMT>", Amount(A.Balance()));
        TDateText date;
        FormatOFXDate(A.MaxDate(), {}, CurrentZoneSuffix(), date);
        AddElement(OFXLines, "<DTASOF>", date.View());
        AddLine(OFXLines, "</LEDGERBAL>");
    }
    AddAggregate(OFXLines, blocks.StatementResponse, true);
    AddAggregate(OFXLines, blocks.TransactionResponse, true);
}

// ---------------------------------------------------------------------------------------------
// Transactions and securities

void TOFXParser::AddTransaction(TStrings& OFXLines, const TParsedTransaction& T) {
    AddTransactionWithZone(OFXLines, T, CurrentZoneSuffix());
}

void TOFXParser::AddInvestmentBankTransaction(TStrings& OFXLines, const TParsedTransaction& T) {
    // Only a row without money is left out, as the export leaves it out: equal money in and
    // out is written with 0.00, as in a bank statement.
    if (T.AmountIn() == 0 && T.AmountOut() == 0) return;
    const TZoneSuffix zone = CurrentZoneSuffix();
    // One "<INVBANKTRAN>" per block: OFX allows a single "<STMTTRN>" in each, so the parts of a
    // split are wrapped one by one.
    ForEachWrittenBlock(T, [&](const TParsedTransaction& block) {
        AddLine(OFXLines, "<INVBANKTRAN>");
        WriteTransaction(OFXLines, block, zone);
        AddLine(OFXLines, "<SUBACCTFUND>CASH</SUBACCTFUND>");
        AddLine(OFXLines, "</INVBANKTRAN>");
    });
}

TOFXParser::TTradeKind TOFXParser::TradeKind(const TParsedTransaction& T) {
    const std::string action = GetInvestmentAction(T.InvestmentAction());
    if (action == "BUY") return TTradeKind::Buy;
    if (action == "SELL") return TTradeKind::Sell;
    if (T.Quantity() == 0) return TTradeKind::None;
    // Units in without a stated action are a buy; any other quantity, a sale.
    return T.Quantity() > 0 ? TTradeKind::Buy : TTradeKind::Sell;
}

bool TOFXParser::IsInvestmentTrade(const TParsedTransaction& T) {
    return TradeKind(T) != TTradeKind::None;
}

bool TOFXParser::IsInvestmentBuy(const TParsedTransaction& T) {
    return TradeKind(T) == TTradeKind::Buy;
}

TSecurity TOFXParser::DocumentSecurity(const TParsedTransaction& T) {
    TSecurity security{std::string(TrimView(T.SecurityID())),
                       std::string(TrimView(T.SecurityType())), T.SecurityName(), T.Ticker()};
    if (security.ID.empty()) {
        // A stable id, so that the buy or sell and its entry in the list pair up, and the same
        // security gets the same id in every document.
        const std::string_view ticker = TrimView(T.Ticker());
        security.ID = !ticker.empty() ? std::string(ticker)
                                      : "N" + FNV1aHash(AsciiUpper(TrimView(T.SecurityName())));
    }
    if (security.TypeID.empty()) security.TypeID = "INTERNAL";
    return security;
}

void TOFXParser::AddInvestmentTransaction(TStrings& OFXLines, const TParsedTransaction& T) {
    const TTradeKind kind = TradeKind(T);
    if (kind != TTradeKind::None) AddInvestmentTransaction(OFXLines, T, kind, DocumentSecurity(T));
}

void TOFXParser::AddInvestmentTransaction(TStrings& OFXLines, const TParsedTransaction& T,
                                          TTradeKind kind, const TSecurity& security) {
    const bool buy = kind == TTradeKind::Buy;
    AddLine(OFXLines, buy ? "<BUYMF>" : "<SELLMF>");
    AddLine(OFXLines, buy ? "<INVBUY>" : "<INVSELL>");
    AddLine(OFXLines, "<INVTRAN>");
    const std::string_view reference = TrimView(T.Reference());
    if (!reference.empty() && !GenerateUniqueReference) {
        AddElement(OFXLines, "<FITID>", reference, TValueFilter::Escape);
    } else {
        TDateText date;
        FormatPicture(T.Date(), "YYYYMMDDHHNNSS", date);
        std::array<char, 16> counter{};
        char* end =
            std::to_chars(counter.data(), counter.data() + counter.size(), RowCounter()).ptr;
        std::string identifier = "R";
        identifier.append(date.View());
        identifier.append(counter.data(), end);
        AddElement(OFXLines, "<FITID>", identifier);
    }
    TDateText date;
    FormatOFXDate(T.Date(), {}, CurrentZoneSuffix(), date);
    AddElement(OFXLines, "<DTTRADE>", date.View());
    AddElement(OFXLines, "<DTSETTLE>", date.View());
    AddLine(OFXLines, "</INVTRAN>");
    AddLine(OFXLines, "<SECID>");
    AddElement(OFXLines, "<UNIQUEID>", security.ID, TValueFilter::Escape);
    AddElement(OFXLines, "<UNIQUEIDTYPE>", security.TypeID, TValueFilter::Escape);
    AddLine(OFXLines, "</SECID>");
    const double units = buy ? std::fabs(T.Quantity()) : -std::fabs(T.Quantity());
    const double total = buy ? -std::fabs(T.Amount()) : std::fabs(T.Amount());
    AddElement(OFXLines, "<UNITS>", FormatFloat(kUnitsPicture, units));
    AddElement(OFXLines, "<UNITPRICE>", FormatFloat(kUnitsPicture, std::fabs(T.Price())));
    AddElement(OFXLines, "<COMMISSION>", Amount(std::fabs(T.Commission())));
    AddElement(OFXLines, "<TOTAL>", Amount(total));
    AddElement(OFXLines, "<SUBACCTSEC>", "CASH");
    AddElement(OFXLines, "<SUBACCTFUND>", "CASH");
    if (buy) {
        AddLine(OFXLines, "</INVBUY>");
        AddLine(OFXLines, "<BUYTYPE>BUY</BUYTYPE>");
        AddLine(OFXLines, "</BUYMF>");
    } else {
        AddLine(OFXLines, "</INVSELL>");
        AddLine(OFXLines, "<SELLTYPE>SELL</SELLTYPE>");
        AddLine(OFXLines, "</SELLMF>");
    }
}

void TOFXParser::OFXSecurities(TStrings& OFXLines, const TSecurityList& LSecurities) {
    AddLine(OFXLines, "<SECLISTMSGSRSV1>");
    AddLine(OFXLines, "<SECLIST>");
    for (int32_t i = 0; i < LSecurities.Count(); ++i) {
        const TSecurity& S = LSecurities.Item(i);
        AddLine(OFXLines, "<MFINFO>");
        AddLine(OFXLines, "<SECINFO>");
        AddLine(OFXLines, "<SECID>");
        AddFixedValueLine(OFXLines, "<UNIQUEID>", S.ID);
        AddFixedValueLine(OFXLines, "<UNIQUEIDTYPE>", S.TypeID);
        AddLine(OFXLines, "</SECID>");
        AddFixedValueLine(OFXLines, "<SECNAME>", LeftChars(S.Name, 255));
        if (!S.Ticker.empty()) AddFixedValueLine(OFXLines, "<TICKER>", S.Ticker);
        AddLine(OFXLines, "</SECINFO>");
        AddLine(OFXLines, "<MFTYPE>OTHER");
        AddLine(OFXLines, "</MFINFO>");
    }
    AddLine(OFXLines, "</SECLIST>");
    AddLine(OFXLines, "</SECLISTMSGSRSV1>");
}
