// The OFX tokenizer on its own: which (tag, value) pairs the lines of a statement give.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "formats/OFXParser.h"

namespace {

// Drives the tokenizer as the reader does and lists the pairs as "TAG=value|...".
std::string Pairs(const TStrings& lines) {
    // Each Step may or may not complete a pair, so the loop tests HasPair after every step rather
    // than expecting one pair per line or per step.
    TOFXTokenizer tokenizer(lines);
    std::string out;
    while (tokenizer.HasMore()) {
        tokenizer.Step();
        if (tokenizer.HasPair()) {
            // The "|" goes only between pairs, so a list with no pairs stays "" (as NoMarker
            // expects), and two pairs give "<A>=1|<B>=2". The tag keeps its angle brackets.
            out +=
                (out.empty() ? "" : "|") + tokenizer.Tag() + "=" + std::string(tokenizer.Value());
            // Value is already copied into out by the line above, so the text here is complete
            // before Release is called.
            tokenizer.Release();
        }
    }
    return out;
}

// One table row: the statement lines given to Pairs and the exact joined string they must produce.
struct TTokenCase {
    const char* name;
    TStrings lines;
    const char* pairs;
};

// gtest prints a parameter through PrintTo, so a failure names the case instead of dumping the
// bytes of the struct.
void PrintTo(const TTokenCase& c, std::ostream* os) { *os << c.name; }

class OFXTokenizerCases : public ::testing::TestWithParam<TTokenCase> {};

TEST_P(OFXTokenizerCases, Pairs) { EXPECT_EQ(Pairs(GetParam().lines), GetParam().pairs); }

INSTANTIATE_TEST_SUITE_P(
    Tokenizer, OFXTokenizerCases,
    ::testing::Values(
        TTokenCase{"HeaderAndTextBeforeMarkerSkipped",
                   {"OFXHEADER:100", "<A>not read", "junk<OFX><A>1", "<B>2"},
                   "<A>=1|<B>=2"},
        TTokenCase{"LowerCaseMarkerNotFound", {"<ofx>", "<A>1"}, ""},
        TTokenCase{"OFCMarker", {"<OFC><A>1"}, "<A>=1"},
        TTokenCase{"OFXMarkerWinsOverEarlierOFC", {"<OFC><A>1<OFX><B>2"}, "<B>=2"},
        TTokenCase{"MarkerAloneOnLastLine", {"<OFX>"}, ""},
        TTokenCase{"NoMarker", {"<STMTTRN>", "<NAME>x"}, ""},
        TTokenCase{
            "TagSplitOverLines", {"<OFX>", "<STMT", "TRN>", "<NAME>x"}, "<STMTTRN>=|<NAME>=x"},
        TTokenCase{"ValueSplitOverLinesJoinedWithoutSpace",
                   {"<OFX>", "<NAME>Acme", "Corp", "<X>"},
                   "<NAME>=AcmeCorp"},
        TTokenCase{"LinesAndValuesTrimmedInnerBlanksKept",
                   {"<OFX>", "  <NAME>  Big  Shop  ", "\t<MEMO>x\r"},
                   "<NAME>=Big  Shop|<MEMO>=x"},
        TTokenCase{"TagsUpperCasedAsciiOnly",
                   {"<OFX><stmttrn><Name>x<na\xC3\xA9me>y"},
                   "<STMTTRN>=|<NAME>=x|<NA\xC3\xA9ME>=y"},
        TTokenCase{"BlankInsideTagKept", {"<OFX>< NAME>x"}, "< NAME>=x"},
        TTokenCase{"StrayGreaterAndTextBeforeDropped", {"<OFX>junk>more<A>1"}, "<A>=1"},
        TTokenCase{"TextBeforeTagDropped", {"<OFX>junk<A>1"}, "<A>=1"},
        TTokenCase{"ClosingTagTakesFollowingText", {"<OFX><A>1</A>x<B>2"}, "<A>=1|</A>=x|<B>=2"},
        TTokenCase{"LastValueEndsWithText", {"<OFX><A>1", "tail"}, "<A>=1tail"},
        TTokenCase{"UnclosedTagAtEndHasNoValue", {"<OFX><A>1<B"}, "<A>=1"},
        TTokenCase{"FinalTagWithNothingAfterItHasNoValue", {"<OFX><A>1</A>", "  "}, "<A>=1"},
        TTokenCase{"LessInsideValueEndsIt", {"<OFX><A>a<b c>d"}, "<A>=a|<B C>=d"},
        TTokenCase{"EmptyTag", {"<OFX><>x</>y"}, "<>=x|</>=y"},
        TTokenCase{"EmptyAndBlankLinesIgnored", {"<OFX>", "", "   ", "<A>", "", "1"}, "<A>=1"},
        TTokenCase{"CRCRLFHeader", {"OFXHEADER:100\r", "\r", "<OFX><A>1"}, "<A>=1"}));

// The same text cut into lines at every position (no blanks, so trimming changes nothing) gives
// the same pairs as the one-line form: the joined buffer behaves like the line view.
TEST(OFXTokenizer, SplitAnywhereGivesTheSamePairs) {
    // The text also holds a stray ">" inside a value and an unclosed "<Q", so the cuts land on
    // those edge cases too.
    const std::string text =
        "<STMTRS><ACCTID>12345<STMTTRN><TRNAMT>-1.50<NAME>A&amp;B</STMTTRN>x>y<Q"
        "<STMTTRN><MEMO>m</STMTTRN></STMTRS></OFX>";
    const std::string whole = Pairs({"<OFX>", text});
    // ASSERT stops the test here, so the loop below never compares against a wrong baseline.
    ASSERT_EQ(whole,
              "<STMTRS>=|<ACCTID>=12345|<STMTTRN>=|<TRNAMT>=-1.50|<NAME>=A&amp;B|</STMTTRN>=x>y"
              "|<Q<STMTTRN>=|<MEMO>=m|</STMTTRN>=|</STMTRS>=");
    // The cut runs from 1 to size minus 1, so both pieces are always non-empty and no line is
    // dropped as blank.
    for (size_t cut = 1; cut < text.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(Pairs({"<OFX>", text.substr(0, cut), text.substr(cut)}), whole);
    }
    // Every character on a line of its own.
    TStrings single{"<OFX>"};
    for (const char c : text) {
        // emplace_back(1, c) builds a one-character string. The tokenizer must then join every tag
        // and value across more than a hundred lines.
        single.emplace_back(1, c);
    }
    EXPECT_EQ(Pairs(single), whole);
}

}  // namespace
