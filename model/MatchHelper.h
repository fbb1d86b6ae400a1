#pragma once

#include "model/StrUtils.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A comma-separated phrase list prepared for matching: upper-cased under full case rules
// (root locale), spaces removed, split as comma text (quoted phrases may hold commas), and
// the extra value (upper-cased, spaces kept) appended when it is not empty and not yet listed.
// Build it once to match many texts against the same list.
class TMatchPhrases final {
public:
    explicit TMatchPhrases(std::string_view MatchesAsString, std::string_view ExtraValue = {});
    const TStrings& Items() const noexcept { return FItems; }
    // Byte length of the longest phrase.
    size_t LongestLength() const noexcept { return FLongestLength; }
    // Whether some phrase begins with the byte c (an empty phrase begins with any).
    bool CanBeginWith(char c) const noexcept { return FFirstBytes[static_cast<unsigned char>(c)]; }
    // Whether some phrase begins with the bytes a, b (a phrase shorter than two with any).
    bool CanBeginWith(char a, char b) const noexcept;

private:
    TStrings FItems;
    size_t FLongestLength = 0;
    std::array<bool, 256> FFirstBytes{};
    bool FHasShortPhrase = false;
    std::vector<std::pair<char, char>> FFirstPairs;
};

// Decides whether a free text matches one of a list of phrases once spacing, letter case and
// common symbols no longer matter. Never instantiated; never throws for any input text.
class TMatchHelper final {
public:
    TMatchHelper() = delete;

    // True when the normalised s equals a phrase (HasToBeExact), starts with one
    // (HastoStartWith) or contains one; an empty phrase matches only an empty text exactly.
    static bool Match(std::string_view s, std::string_view MatchesAsString, bool HasToBeExact,
                      bool HastoStartWith, std::string_view ExtraValue = {});
    // As above against a prepared list.
    static bool Match(std::string_view s, const TMatchPhrases& phrases, bool HasToBeExact,
                      bool HastoStartWith);
    // Position (from 0) of the first line of list that matches, trying phrase after phrase
    // and for each the lines from the first; -1 when none does. Lines are upper-cased and
    // lose their spaces but keep their symbols. A line that ExcludeList (may be null) already
    // holds, ignoring letter case, is skipped; unless dry, the matched line (upper-cased, with
    // its spaces) is appended to ExcludeList when it is not empty.
    static int32_t MatchList(const TStrings& list, std::string_view MatchesAsString,
                             bool HasToBeExact, bool HastoStartWith, std::string_view ExtraValue,
                             TStrings* ExcludeList, bool dry);
    // The text as Match compares it: the symbols ( ) : / $ € £ ¥ Â ™ ® * & \ | . removed,
    // "payment s" (any case) made "payment_s", spaces removed, upper-cased (full rules).
    static std::string NormalizeText(std::string_view s);
};
