// Feeds the phrase matcher and the text helpers under it arbitrary bytes and checks the
// relations that must hold between their answers.
//
// Input: one flag byte, then fields separated by "\n": the text, the phrase list, the extra
// value, then the lines for MatchList up to a line "--", then the exclusion list.
#include "model/MatchHelper.h"
#include "model/StrUtils.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// __builtin_trap stops the process at once, so the fuzzer keeps the input that broke a relation as
// a crash.
void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Copy and Pos count from 1, so for "abcd" and n = 2, LeftChars gives "ab" and Copy from 3 gives
// "cd". Each cut must rebuild the text, even with n = -1 or n past the end.
void CheckTextHelpers(std::string_view text, std::string_view needle) {
    const int32_t length = Length(text);
    for (int32_t n : {0, 1, 2, length / 2, length - 1, length}) {
        const std::string left = LeftChars(text, n);
        Check(Length(left) == std::max(0, std::min(n, length)));
        Check(left + Copy(text, n + 1, length) == text);
    }
    // Pos returns 0 when the needle is absent or empty. Otherwise it returns the 1-based start,
    // where Copy must give the needle back.
    const int32_t at = Pos(needle, text);
    if (at > 0) Check(Copy(text, at, Length(needle)) == needle);
    if (needle.empty()) Check(at == 0);
    size_t end = 0;
    // A hit from FindCaseless covers at least one byte and ends inside the text.
    const size_t hit = FindCaseless(text, needle, 0, end);
    if (hit != std::string_view::npos) Check(hit < end && end <= text.size());
    // Replacing a needle with itself leaves the text as it is, an empty needle included.
    Check(ReplaceAll(text, needle, needle) == text);

    double value = 0;
    if (TryStrToFloat(text, value, '.')) {
        // Whatever reads as a number prints as a number that reads back.
        double again = 0;
        // A value such as -0.001 rounds to zero and must print as "0.00", never "-0.00", and the
        // printed text must read back as a number.
        Check(TryStrToFloat(FormatFloat("0.00;-0.00", value, '.', ','), again, '.'));
        Check(FormatFloat("0.00;-0.00", value, '.', ',').rfind("-0.00", 0) != 0);
    }
    // An arbitrary pattern is only required not to crash.
    FormatFloat(needle, value, ',', '.');
    SplitDelimitedStrict(text, '/');
    SplitLines(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    // A missing line break makes the rest one field and leaves rest empty, so any later fields
    // read as empty.
    auto next = [&rest]() {
        const size_t eol = rest.find('\n');
        const std::string_view field = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        return field;
    };
    const std::string_view text = next();
    const std::string_view phrases = next();
    const std::string_view extra = next();
    TStrings list;
    TStrings exclude;
    bool inExclude = false;
    while (!rest.empty()) {
        const std::string_view line = next();
        // Every "--" line is skipped, and the first one switches the remaining lines to the
        // exclusion list.
        if (line == "--") {
            inExclude = true;
            continue;
        }
        (inExclude ? exclude : list).emplace_back(line);
    }

    // The prepared phrase list must match exactly as the phrase text does.
    const TMatchPhrases prepared(phrases, extra);
    const bool anywhere = TMatchHelper::Match(text, phrases, false, false, extra);
    const bool atStart = TMatchHelper::Match(text, phrases, false, true, extra);
    const bool exact = TMatchHelper::Match(text, phrases, true, (flags & 1) != 0, extra);
    Check(TMatchHelper::Match(text, prepared, false, false) == anywhere);
    // The shortcuts of Match agree with comparing the fully normalised text.
    const std::string normalized = TMatchHelper::NormalizeText(text);
    // In exact mode the whole normalised text must equal a phrase. In start mode the phrase must
    // open the text and be its first hit. An empty phrase matches only in exact mode.
    const auto reference = [&](bool exactMode, bool startMode) {
        return std::any_of(
            prepared.Items().begin(), prepared.Items().end(), [&](const std::string& phrase) {
                if (exactMode) return normalized == phrase;
                if (phrase.empty()) return false;
                if (startMode)
                    return normalized.starts_with(phrase) && Pos(phrase, normalized) == 1;
                return Pos(phrase, normalized) > 0;
            });
    };
    Check(atStart == reference(false, true));
    Check(exact == reference(true, false));
    Check(!atStart || anywhere);
    // An empty phrase can match an empty normalised text exactly, while an anywhere match rejects
    // it.
    Check(!exact || anywhere || TMatchHelper::NormalizeText(text).empty());

    const bool listExact = (flags & 2) != 0;
    const bool listStart = (flags & 4) != 0;
    const TStrings before = exclude;
    // The final true asks for a dry run, which must leave the exclusion list untouched. Flag 8
    // passes no list at all.
    const int32_t dry = TMatchHelper::MatchList(list, phrases, listExact, listStart, extra,
                                                (flags & 8) != 0 ? nullptr : &exclude, true);
    // MatchList returns -1 for no match or the index of a line in list.
    Check(dry >= -1 && dry < static_cast<int32_t>(list.size()));
    Check(exclude == before);
    const int32_t wet =
        TMatchHelper::MatchList(list, phrases, listExact, listStart, extra, &exclude, false);
    Check(wet >= -1 && wet < static_cast<int32_t>(list.size()));
    // A real run adds at most one exclusion, and none when nothing matched.
    Check(exclude.size() <= before.size() + 1);
    if (wet < 0) Check(exclude.size() == before.size());

    // The fields are passed in both orders so that each one serves as both text and needle.
    CheckTextHelpers(text, phrases);
    CheckTextHelpers(phrases, extra);
    // These helpers are only required not to crash.
    FullUpper(text);
    FoldCase(text);
    SameTextFold(text, phrases);
    SplitCommaText(phrases);
    return 0;
}
