#include "MatchHelper.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace {

// Removed from a text before matching, in this order. The non-ASCII ones are currency and
// trade marks, and the "Â" that a UTF-8 "£" or "®" leaves behind when read as Latin-1.
constexpr std::array<std::string_view, 16> kRemovedSymbols = {
    "(", ")", ":", "/", "$", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5",
    "\xC3\x82", "\xE2\x84\xA2", "\xC2\xAE", "*", "&", "\\", "|", "."};

bool IsRemovedAscii(char c) noexcept {
    switch (c) {
    case '(': case ')': case ':': case '/': case '$': case '*': case '&': case '\\': case '|':
    case '.': return true;
    default: return false;
    }
}

void RemoveSpaces(std::string& s) { s.erase(std::remove(s.begin(), s.end(), ' '), s.end()); }

// The phrase comparison shared by Match and MatchList.
bool PhraseMatches(std::string_view text, std::string_view phrase, bool exact, bool atStart) {
    if (exact) return text == phrase;
    if (phrase.empty()) return false;
    if (atStart) return text.starts_with(phrase) && Pos(phrase, text) == 1;
    return Pos(phrase, text) > 0;
}

}  // namespace

TMatchPhrases::TMatchPhrases(std::string_view MatchesAsString, std::string_view ExtraValue) {
    std::string upper = FullUpper(MatchesAsString);
    RemoveSpaces(upper);
    FItems = SplitCommaText(upper);
    if (!ExtraValue.empty()) {
        std::string extra = FullUpper(ExtraValue);
        const bool listed = std::any_of(FItems.begin(), FItems.end(), [&](const std::string& item) {
            return SameTextFold(item, extra);
        });
        if (!listed) FItems.push_back(std::move(extra));
    }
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
                                bool HasToBeExact, bool HastoStartWith,
                                std::string_view ExtraValue, TStrings* ExcludeList, bool dry) {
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
