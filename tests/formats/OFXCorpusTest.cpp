// Real statements written by banks and other programs, read from the shared corpus folder
// (never copied here). Expected values were read off the files themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "formats/OFXParser.h"
#include "model/DateUtils.h"
#include "model/ParsedTransaction.h"

namespace {

namespace fs = std::filesystem;

// The corpus root comes from a build-time setting, with the OFX files in its "ofx" subfolder; each
// test below checks that this folder exists and skips when it does not.
fs::path Folder() { return fs::path(TARNWICK_CORPUS_DIR) / "ofx"; }

// The expected date is kept as text and compared with DateText's output, so a file whose date does
// not convert is expected as "0" rather than as a formatted day zero.
struct TExpectedTransaction {
    const char* date;  // "0" when the file's date does not convert
    double amount;
    // This is compared with the transaction's Reference and also labels the trace, so a failure
    // names the transaction it came from.
    const char* fitid;
};

// This is one table row per corpus file; first and last describe the first and last delivered
// transactions and are left empty for rows whose count is 0.
struct TCorpusCase {
    const char* file;
    int32_t count;
    // This is compared with AllAccounts().size() after parsing, which counts only this file's
    // accounts because SetUp clears the process-wide registry first.
    size_t accounts;  // accounts kept for the file
    TExpectedTransaction first;
    TExpectedTransaction last;
};

// This makes gtest print a failing case by its file name instead of the struct's raw bytes.
void PrintTo(const TCorpusCase& c, std::ostream* os) { *os << c.file; }

// Dates come out as written in the file (time of day kept, zone ignored). Investment
// transactions take the settle date over the trade date; amounts come from TRNAMT or TOTAL.
const TCorpusCase kCases[] = {
    {"OCA-bsi__test_ofx.ofx",
     4,
     1,
     {"2013-08-24 08:00:00.000", -80.0, "219378"},
     {"2013-08-24 08:00:00.000", -90.0, "219381"}},
    {"QFXparser__InvestData.qfx",
     6,
     1,
     {"2019-08-15 00:00:00.000", 123.0, "20190815C12345"},
     {"2019-05-31 00:00:00.000", 234.45, "20190531C12345"}},
    {"actual__html-vals.qfx",
     2,
     1,
     {"2023-05-09 12:00:00.000", -1.0, "23129130032333396279270000"},
     {"2023-03-01 12:00:00.000", -1.0, "23060061032549554596530000"}},
    {"asgrim-ofxparser__ofx-multiple-accounts-xml.ofx",
     3,
     2,
     {"2014-07-17 00:00:00.000", -3.98, "+201407170000001"},
     {"2014-07-01 00:00:00.000", 18.7, "+201405010000001"}},
    {"asgrim-ofxparser__ofxdata-bb-two-stmtrs.ofx",
     36,
     1,
     {"2017-03-01 00:00:00.000", 13318.36, "2017030101331836"},
     {"2017-03-27 00:00:00.000", -68.0, "2017032716800"}},
    {"asgrim-ofxparser__ofxdata-emptyDateTime.ofx",
     2,
     1,
     {"2018-12-14 00:00:00.000", 337.5, "140217"},
     {"2018-12-13 00:00:00.000", 150.0, "126659"}},
    {"asgrim-ofxparser__ofxdata-google.ofx",
     3,
     1,
     {"2010-04-01 00:00:00.000", -100.0, "1"},
     {"2015-04-01 00:00:00.000", 841.2, "2"}},
    {"banking.js__sample.ofx",
     11,
     1,
     {"2012-01-03 12:00:00.000", -49.95, "201201031"},
     {"2012-01-26 12:00:00.000", 25.0, "201201261"}},
    {"beancount-import__amex.ofx",
     3,
     1,
     {"2013-11-24 00:00:00.000", -143.94, "320133280255184014"},
     {"2013-11-26 00:00:00.000", -18.76, "320133300285014247"}},
    {"beancount-import__fidelity-ira.ofx",
     10,
     1,
     {"2022-06-16 00:00:00.000", 69.31, "31337997216801320220616"},
     {"2022-05-13 00:00:00.000", 12.31, "22052997213401220220513"}},
    {"beancount-no-amex__activity.qbo",
     9,
     1,
     {"2025-03-20 00:00:00.000", -895.45, "AT3456"},
     {"2025-03-20 00:00:00.000", 5000.0, "AT250800024000010099999"}},
    {"fixofx__checking.ofx",
     106,
     1,
     {"2010-07-23 00:00:00.000", -22.04, "FAKEOFX-CHECKING-20100723-1--22.04"},
     {"2010-04-24 00:00:00.000", 1961.54, "FAKEOFX-CHECKING-20100424-1-1961.54"}},
    {"fixofx__creditcard.ofx",
     135,
     1,
     {"2010-07-23 00:00:00.000", -20.88, "FAKEOFX-CREDITCARD-20100723-2--20.88"},
     {"2010-04-24 00:00:00.000", -45.76, "FAKEOFX-CREDITCARD-20100424-1--45.76"}},
    {"jcoliz-OFXSharp__secondluddite.ofx",
     15,
     6,
     {"2019-02-28 00:00:00.000", 0.21, "201902281"},
     {"2019-02-09 00:00:00.000", -6666.18, "2019020915"}},
    {"ledger-autosync__accented_characters_latin1.ofx",
     1,
     1,
     {"2014-09-20 17:00:00.000", -58.73, "201409206"},
     {"2014-09-20 17:00:00.000", -58.73, "201409206"}},
    {"libofx__heap-buffer-overflow-2.ofx", 0, 0, {}, {}},
    {"libofx__ofx-2.1.1-sect-16.5.4.2.ofx",
     1,
     1,
     {"2005-08-24 08:00:00.000", -80.32, "219378"},
     {"2005-08-24 08:00:00.000", -80.32, "219378"}},
    {"ofxgo__bmo_v102__no_header_newline.qfx",
     1,
     1,
     {"2018-10-30 00:00:00.000", 2042.24, "2380370270281083201810302054456"},
     {"2018-10-30 00:00:00.000", 2042.24, "2380370270281083201810302054456"}},
    {"ofxgo__inv_v202.ofx",
     74,
     1,
     {"2017-03-16 16:00:00.000", -943.5043319408105, "de647ad6-38fb-431e-aac4-34c5f13c420e"},
     {"2017-03-16 16:00:00.000", 1610.0655820336997, "8748c137-21b1-4300-9fd7-4ab435ca0e15"}},
    {"ofxgo__moneymrkt1_v103.ofx",
     3,
     1,
     {"2017-01-17 12:00:00.000", -995.4190396554627, "2fb2640c-cee3-4643-8ba3-ea21a4d18954"},
     {"2017-03-15 12:00:00.000", 3070.1328011762807, "1107ace0-048b-4c0c-b5f3-45b6be4cd71d"}},
    {"ofxgo__moneymrkt1_v203.ofx",
     3,
     1,
     {"2017-01-17 12:00:00.000", 1303.7355652284177, "fa603343-dd05-434e-9ffc-933f51f8cedf"},
     {"2017-03-15 12:00:00.000", -850.1196618322863, "a43dfadf-350b-4bb1-85d7-8be57ad0ef82"}},
    {"ofxparse__account_listing_aggregation.ofx", 0, 0, {}, {}},
    {"ofxparse__bank_medium.ofx",
     3,
     1,
     {"2009-04-01 12:20:17.000", -6.6, "0000123456782009040100001"},
     {"2009-04-03 12:20:17.000", -22.0, "0000123456782009040300005"}},
    {"ofxparse__decimal_error.ofx", 1, 1, {"0", 120.0, "2000957249"}, {"0", 120.0, "2000957249"}},
    {"ofxparse__fidelity.ofx",
     17,
     1,
     {"2012-07-20 00:00:00.000", -2571.45, "0123456789020201120120720"},
     {"2012-08-31 00:00:00.000", 0.16, "0123456789024401420120831"}},
    {"ofxparse__investment_medium.ofx",
     3,
     1,
     {"2009-12-15 20:20:00.000", -3.65, "20091215.U489357.e.USD.1510480481"},
     {"2009-12-15 20:20:00.000", -3.65, "20091215.U489357.e.USD.1511863617"}},
    {"ofxparse__ofx-v102-empty-tags.ofx",
     1,
     1,
     {"2018-05-07 00:00:00.000", 12.34, ""},
     {"2018-05-07 00:00:00.000", 12.34, ""}},
    {"ofxparse__vanguard.ofx",
     1,
     1,
     {"2011-07-15 16:00:00.000", 4212.3, "01234567890.0123.07152011.0"},
     {"2011-07-15 16:00:00.000", 4212.3, "01234567890.0123.07152011.0"}},
    {"ofxtools__invstmtrs.ofx",
     2,
     1,
     {"2005-08-28 00:00:00.000", -5025.0, "23321"},
     {"2005-08-25 00:00:00.000", 1000.0, "12345"}},
    {"ruby-ofx__bb.ofx",
     81,
     1,
     {"2010-08-26 00:00:00.000", -836.3, "20100826183630"},
     {"2010-10-25 00:00:00.000", -142.0, "20101025114200"}},
    {"ruby-ofx__invalid_version.ofx",
     36,
     1,
     {"2009-10-09 08:00:00.000", -35.34, "200910091"},
     {"2009-11-03 08:00:00.000", -89.03, "200911031"}},
    {"ruby-ofx__nd-amex-sample.ofx",
     15,
     7,
     {"2013-09-13 00:00:00.000", -169.92, "320132560259369437"},
     {"2012-11-25 00:00:00.000", -109.89, "320123300342150271"}},
};

// Zero becomes "0" to match the table's marker for dates that do not convert; any other date is
// formatted to the millisecond, for example "2013-08-24 08:00:00.000".
std::string DateText(TDate d) {
    return d == 0 ? "0" : FormatDateTime("YYYY-MM-DD HH:NN:SS.ZZZ", d);
}

class OFXCorpus : public ::testing::TestWithParam<TCorpusCase> {
protected:
    // The corpus is never copied into the tree, so a machine without it skips rather than fails.
    void SetUp() override {
        if (!fs::is_directory(Folder())) {
            GTEST_SKIP() << "no corpus at " << Folder();
        }
        // This clears whatever an earlier test left in the process-wide registry, so that the
        // account count below sees only this file.
        ParsedTransactionShutdown();
    }
    void TearDown() override {
        // The kept transactions are released before the shutdown frees the accounts they were read
        // into, so that none outlives them.
        FItems.clear();
        ParsedTransactionShutdown();
    }
    // This holds every delivered transaction in delivery order; only the front and back are
    // compared with the table.
    std::vector<std::unique_ptr<TParsedTransaction>> FItems;
};

TEST_P(OFXCorpus, ReadsWhatTheFileHolds) {
    const TCorpusCase& c = GetParam();
    const fs::path path = Folder() / c.file;
    ASSERT_TRUE(fs::exists(path)) << path;
    // The callback takes ownership of each transaction, so FItems alone keeps them alive until
    // TearDown.
    const int32_t count = TOFXParser::ParseFile(
        path.string(), nullptr,
        [this](std::unique_ptr<TParsedTransaction> t) { FItems.push_back(std::move(t)); });
    EXPECT_EQ(count, c.count);
    // This is an ASSERT and not an EXPECT because the loop below reads front() and back(), which
    // an empty or short vector could not give.
    ASSERT_EQ(FItems.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(AllAccounts().size(), c.accounts);
    // Files that yield nothing, such as an account listing, stop after the count checks since
    // their expectations are empty.
    if (c.count == 0) {
        return;
    }
    // The first delivered transaction is paired with c.first and the last with c.last; for a
    // one-transaction file both are the same object, which is why those rows repeat themselves.
    for (const auto& [t, expected] : {std::make_pair(FItems.front().get(), c.first),
                                      std::make_pair(FItems.back().get(), c.last)}) {
        SCOPED_TRACE(expected.fitid);
        EXPECT_EQ(DateText(t->Date()), expected.date);
        EXPECT_DOUBLE_EQ(t->Amount(), expected.amount);
        EXPECT_EQ(t->Reference(), expected.fitid);
        // The parser gets the full path, yet the transaction is expected to record only the bare
        // file name.
        EXPECT_EQ(t->FileName(), c.file);
    }
}

// No name generator is given, so cases are numbered by index and PrintTo supplies the file name in
// output.
INSTANTIATE_TEST_SUITE_P(Files, OFXCorpus, ::testing::ValuesIn(kCases));

// Every file in the folder is read, also those added after the table was written.
TEST(OFXCorpusFolder, EveryFileReadsWithoutFailing) {
    if (!fs::is_directory(Folder())) {
        GTEST_SKIP() << "no corpus at " << Folder();
    }
    size_t files = 0;
    // The scan does not recurse, and entries that are not regular files are skipped.
    for (const auto& entry : fs::directory_iterator(Folder())) {
        if (!entry.is_regular_file()) {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        // The registry is cleared per file so accounts do not pile up across the whole folder.
        ParsedTransactionShutdown();
        int32_t delivered = 0;
        const int32_t count = TOFXParser::ParseFile(
            entry.path().string(), nullptr,
            [&delivered](std::unique_ptr<TParsedTransaction>) { ++delivered; });
        // Only consistency is checked here: the returned count must equal the number of callbacks,
        // with no expectation about values, so new files need no table row.
        EXPECT_EQ(count, delivered);
        ++files;
    }
    ParsedTransactionShutdown();
    // The folder must hold at least the table's files; a missing listed file also fails its own
    // parametrized case.
    EXPECT_GE(files, std::size(kCases));
}

// Text the files hold beyond the table: a Windows-1252 byte, an escaped entity kept escaped.
TEST(OFXCorpusText, DecodingAndEntities) {
    if (!fs::is_directory(Folder())) {
        GTEST_SKIP() << "no corpus at " << Folder();
    }
    // The registry is cleared before and after the two parses, so the test starts clean and leaves
    // no accounts for later tests.
    ParsedTransactionShutdown();
    std::vector<std::string> payees;
    // Payees are collected from both files in call order, which fixes the indexes checked below.
    const auto keep = [&payees](std::unique_ptr<TParsedTransaction> t) {
        payees.push_back(t->Payee());
    };
    TOFXParser::ParseFile((Folder() / "ledger-autosync__accented_characters_latin1.ofx").string(),
                          nullptr, keep);
    TOFXParser::ParseFile((Folder() / "actual__html-vals.qfx").string(), nullptr, keep);
    ParsedTransactionShutdown();
    // There are three payees: the one transaction of the Latin-1 file, then the two of html-vals,
    // matching the counts in the table.
    ASSERT_EQ(payees.size(), 3u);
    // The single non-ASCII byte in the Latin-1 file must come out as its two-byte UTF-8 sequence;
    // payees[1] is not checked.
    EXPECT_EQ(payees[0], "Virement Interac \xC3\xA0: Jean");
    // "&amp;lt;" becomes "&lt;" once, and no further.
    EXPECT_EQ(payees[2], "TPAY &lt;DEFTPYMT&gt;");
}

}  // namespace
