#include "model/MatchHelper.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace {

// Removed from a text before matching, in this order. The non-ASCII ones are currency and
// trade marks, and the "Â" that a UTF-8 "£" or "®" leaves behind when read as Latin-1.
constexpr std::array<std::string_view, 16> kRemovedSymbols = {"(",        ")",
                                                              ":",        "/",
                                                              "$",        "\xE2\x82\xAC",
                                                              "\xC2\xA3", "\xC2\xA5",
                                                              "\xC3\x82", "\xE2\x84\xA2",
                                                              "\xC2\xAE", "*",
                                                              "&",        "\\",
                                                              "|",        "."};

bool IsRemovedAscii(char c) noexcept {
    switch (c) {
    case '(':
    case ')':
    case ':':
    case '/':
    case '$':
    case '*':
    case '&':
    case '\\':
    case '|':
    case '.': return true;
    default: return false;
    }
}

char AsciiLowerChar(char c) noexcept { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }
char AsciiUpperChar(char c) noexcept { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }

void RemoveSpaces(std::string& s) { s.erase(std::remove(s.begin(), s.end(), ' '), s.end()); }

// The phrase comparison shared by Match and MatchList.
bool PhraseMatches(std::string_view text, std::string_view phrase, bool exact, bool atStart) {
    if (exact) return text == phrase;
    if (phrase.empty()) return false;
    if (atStart) return text.starts_with(phrase) && Pos(phrase, text) == 1;
    return Pos(phrase, text) > 0;
}

// Longest phrase the lead below serves; longer lists take the full normalisation.
constexpr size_t kMaxLead = 64;

// The start of NormalizeText(s) as far as the ASCII lead of s decides it, at most limit
// bytes, written to out; complete when that is the whole normalised text.
//
// Everything after the first non-ASCII byte can change only what follows it: symbols are
// single ASCII bytes or sequences of non-ASCII bytes, and upper-casing an ASCII letter does not
// depend on its neighbours. A "payment s" that the cut-off leaves unseen changes the text only
// after its "PAYMENT", so the lead is always a true start of the normalised text.
size_t NormalizedLead(std::string_view s, char* out, size_t limit, bool& complete) {
    // Symbols out first. Runs of spaces shrink to two (only a single space can join
    // "payment" to "s"), which bounds the buffer.
    const size_t wanted = limit + 9;  // letters enough to see a "payment s" starting in the lead
    char stripped[3 * (kMaxLead + 1 + 9) + 2];
    size_t n = 0;
    size_t letters = 0;
    size_t i = 0;
    for (; i < s.size() && letters < wanted; ++i) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x80) break;
        if (IsRemovedAscii(c)) continue;
        if (c == ' ') {
            if (n >= 2 && stripped[n - 1] == ' ' && stripped[n - 2] == ' ') continue;
        } else {
            ++letters;
        }
        stripped[n++] = c;
    }
    const bool wholeText = i == s.size();

    static constexpr std::string_view kPayment = "payment s";
    size_t written = 0;
    for (size_t k = 0; k < n && written < limit;) {
        if (n - k >= kPayment.size() &&
            std::equal(kPayment.begin(), kPayment.end(), stripped + k,
                       [](char a, char b) { return a == AsciiLowerChar(b); })) {
            for (char c : std::string_view("PAYMENT_S"))
                if (written < limit) out[written++] = c;
            k += kPayment.size();
            continue;
        }
        const char c = stripped[k++];
        if (c != ' ') out[written++] = AsciiUpperChar(c);
    }
    // Complete only when nothing was cut: neither the text nor the output.
    complete = wholeText && written < limit;
    return written;
}

}  // namespace

TMatchPhrases::TMatchPhrases(std::string_view MatchesAsString, std::string_view ExtraValue) {
    std::string upper = FullUpper(MatchesAsString);
    RemoveSpaces(upper);
    FItems = SplitCommaText(upper);
    if (!ExtraValue.empty()) {
        std::string extra = FullUpper(ExtraValue);
        // Exact: texts equal only under case folding (Kelvin sign and "K") match differently.
        if (std::find(FItems.begin(), FItems.end(), extra) == FItems.end())
            FItems.push_back(std::move(extra));
    }
    for (const std::string& item : FItems) {
        FLongestLength = std::max(FLongestLength, item.size());
        if (item.empty())
            FFirstBytes.fill(true);
        else
            FFirstBytes[static_cast<unsigned char>(item[0])] = true;
        if (item.size() < 2)
            FHasShortPhrase = true;
        else
            FFirstPairs.emplace_back(item[0], item[1]);
    }
}

bool TMatchPhrases::CanBeginWith(char a, char b) const noexcept {
    return FHasShortPhrase || std::find(FFirstPairs.begin(), FFirstPairs.end(),
                                        std::make_pair(a, b)) != FFirstPairs.end();
}

std::string TMatchHelper::NormalizeText(std::string_view s) {
    std::string text;
    if (IsAscii(s)) {
        // All the ASCII symbols are single bytes, so one pass removes them in any order.
        text.reserve(s.size());
        for (char c : s)
            if (!IsRemovedAscii(c)) text.push_back(c);
    } else {
        // Pass by pass, as the order decides what stray bytes next to a removed symbol become.
        text.assign(s);
        for (std::string_view symbol : kRemovedSymbols)
            if (text.find(symbol) != std::string::npos) text = ReplaceAll(text, symbol, "");
    }
    // Keeps "payment services" from reading as the word PAYMENTS once spaces are gone.
    if (FindCaseless(text, "payment s") != std::string::npos)
        text = ReplaceAllCaseless(text, "payment s", "payment_s");
    RemoveSpaces(text);
    if (IsAscii(text)) {
        AsciiUpperInPlace(text);
        return text;
    }
    return FullUpper(text);
}

bool TMatchHelper::Match(std::string_view s, const TMatchPhrases& phrases, bool HasToBeExact,
                         bool HastoStartWith) {
    if (phrases.Items().empty()) return false;
    if ((HasToBeExact || HastoStartWith) && phrases.LongestLength() < kMaxLead) {
        // Only the start of the normalised text matters here, and full case rules cost far
        // more than the comparison: decide from the lead where it suffices.
        // The first two letters that survive normalisation rule most texts out.
        const auto significant = [](char c) { return c != ' ' && !IsRemovedAscii(c); };
        const auto first = std::find_if(s.begin(), s.end(), significant);
        if (first != s.end() && static_cast<unsigned char>(*first) < 0x80) {
            if (!phrases.CanBeginWith(AsciiUpperChar(*first))) return false;
            const auto second = std::find_if(first + 1, s.end(), significant);
            if (second != s.end() && static_cast<unsigned char>(*second) < 0x80 &&
                !phrases.CanBeginWith(AsciiUpperChar(*first), AsciiUpperChar(*second)))
                return false;
        }
        char buffer[kMaxLead];
        bool complete = false;
        const size_t limit = phrases.LongestLength() + 1;
        const std::string_view lead(buffer, NormalizedLead(s, buffer, limit, complete));
        const auto matches = [&](std::string_view text) {
            return std::any_of(phrases.Items().begin(), phrases.Items().end(),
                               [&](const std::string& phrase) {
                                   return PhraseMatches(text, phrase, HasToBeExact, HastoStartWith);
                               });
        };
        // The whole text, or a start longer than every phrase: the lead decides alone.
        if (complete || lead.size() == limit)
            return !HasToBeExact ? matches(lead) : complete && matches(lead);
        const bool agrees = std::any_of(
            phrases.Items().begin(), phrases.Items().end(), [&](const std::string& phrase) {
                return phrase.starts_with(lead) || lead.starts_with(phrase);
            });
        if (!agrees) return false;
    }
    const std::string text = NormalizeText(s);
    return std::any_of(phrases.Items().begin(), phrases.Items().end(),
                       [&](const std::string& phrase) {
                           return PhraseMatches(text, phrase, HasToBeExact, HastoStartWith);
                       });
}

bool TMatchHelper::Match(std::string_view s, std::string_view MatchesAsString, bool HasToBeExact,
                         bool HastoStartWith, std::string_view ExtraValue) {
    return Match(s, TMatchPhrases(MatchesAsString, ExtraValue), HasToBeExact, HastoStartWith);
}

int32_t TMatchHelper::MatchList(const TStrings& list, std::string_view MatchesAsString,
                                bool HasToBeExact, bool HastoStartWith, std::string_view ExtraValue,
                                TStrings* ExcludeList, bool dry) {
    const TMatchPhrases phrases(MatchesAsString, ExtraValue);
    if (phrases.Items().empty() || list.empty()) return -1;

    // Each line is prepared once, not once per phrase; excluded lines are found through a
    // set of folded keys rather than a walk of the exclusion list per line.
    std::unordered_set<std::string> excluded;
    if (ExcludeList != nullptr)
        for (const std::string& item : *ExcludeList) excluded.insert(FoldCase(item));
    struct TLine {
        std::string upper;
        std::string compact;
        bool skipped = false;
    };
    std::vector<TLine> lines(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        TLine& line = lines[i];
        line.upper = FullUpper(list[i]);
        line.skipped = !excluded.empty() && excluded.count(FoldCase(line.upper)) > 0;
        if (!line.skipped) {
            line.compact = line.upper;
            RemoveSpaces(line.compact);
        }
    }

    for (const std::string& phrase : phrases.Items()) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].skipped ||
                !PhraseMatches(lines[i].compact, phrase, HasToBeExact, HastoStartWith))
                continue;
            if (ExcludeList != nullptr && !dry && !lines[i].upper.empty())
                ExcludeList->push_back(lines[i].upper);
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}
