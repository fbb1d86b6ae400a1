// Real-world QIF statements, read from the shared corpus (skipped when it is absent): each file
// reads without a sanitizer report and yields the records it holds. Files are read as the
// window reads them, month first; day-first files are read again after the date-order reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/formats/QIFTestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path CorpusFolder = fs::path(TARNWICK_CORPUS_DIR) / "qif";

// A date of 0 stands for a record without a date line; -1 for "today" (a date the date
// conversion does not read).
struct CorpusCase {
    std::string File;
    int32_t Count;
    TDate FirstDate;
    double FirstAmount;
    TDate LastDate;
    double LastAmount;
    int32_t Resets;
};

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.File; }

const std::vector<CorpusCase>& CorpusCases() {
    static const std::vector<CorpusCase> cases = {
        // An account list, a payee list (read as a transaction without date), six accounts
        // and three memorized transactions.
        {"Finance-QIF__test.qif", 17, 0, 0, 0, 3500, 0},
        {"OCA-bsi__test_qif_dmy.qif", 5, ConvertedDay(2013, 8, 12), -1000, ConvertedDay(2013, 3, 3),
         -421.35, 1},
        {"actual__qif-account.qif", 1, ConvertedDay(2018, 12, 19), -25, ConvertedDay(2018, 12, 19),
         -25, 0},
        {"gnucash__cbb-export.qif", 9, ConvertedDay(1997, 10, 11), -6.19, ConvertedDay(1997, 9, 29),
         193.42, 0},
        {"gnucash__swipe.qif", 11, ConvertedDay(1997, 9, 12), 5000, ConvertedDay(1997, 11, 12), 500,
         0},
        // "2024'01'02": the date conversion turns the second apostrophe into an extra part.
        {"gnucash__ymd-apostrophe.qif", 1, -1, 10, -1, 10, 0},
        {"jemmyw-qif__3_records_ddmmyy.qif", 3, ConvertedDay(2010, 1, 1), -10,
         ConvertedDay(2010, 12, 29), 30, 1},
        {"jemmyw-qif__3_records_invalid_header.qif", 3, ConvertedDay(2010, 1, 1), -10,
         ConvertedDay(2010, 12, 29), 30, 1},
        {"jemmyw-qif__3_records_mmddyy.qif", 3, ConvertedDay(2010, 1, 1), -10,
         ConvertedDay(2010, 12, 29), 30, 0},
        {"jemmyw-qif__splits.qif", 2, ConvertedDay(1994, 6, 1), -1000, ConvertedDay(1994, 6, 2), 75,
         0},
        {"qif2json__memorizedList.qif", 2, 0, -50, 0, -25, 0},
        {"qif2json__utf8.qif", 1, ConvertedDay(2010, 3, 3), -379, ConvertedDay(2010, 3, 3), -379,
         0},
        // The split line "D1/10'2020" of the last bank record redates it; the last record is
        // the investment one.
        {"quiffen__test.qif", 7, ConvertedDay(2020, 2, 10), 0, ConvertedDay(2020, 2, 14), 100, 0},
        {"quiffen__test_FMQifTest2023-10-18.qif", 3, ConvertedDay(2023, 10, 18), 0, 0, 200, 0},
    };
    return cases;
}

class QIFCorpusTest : public QIFTestBase, public ::testing::WithParamInterface<CorpusCase> {
protected:
    void SetUp() override {
        if (!fs::is_directory(CorpusFolder)) GTEST_SKIP() << "no corpus at " << CorpusFolder;
    }
};

TEST_P(QIFCorpusTest, ReadsTheRecordsTheFileHolds) {
    const CorpusCase& c = GetParam();
    const fs::path path = CorpusFolder / c.File;
    if (!fs::exists(path)) GTEST_SKIP() << c.File << " is not in the corpus";
    // Every delivered transaction, item or memorized, in the order of delivery.
    std::vector<const TParsedTransaction*> delivered;
    const TImportItemCallback item = [&](std::unique_ptr<TParsedTransaction> T) {
        delivered.push_back(T.get());
        R.Items.push_back(std::move(T));
    };
    const TImportMemorizedItemCallback memorized = [&](std::unique_ptr<TParsedTransaction> T) {
        delivered.push_back(T.get());
        R.Memorized.push_back(std::move(T));
    };
    const TImportResetCallback reset = [&]() {
        ++R.Resets;
        delivered.clear();
        R.Items.clear();
        R.Memorized.clear();
    };
    const int32_t count = TQIFParser::ParseFile(path.string(), R.Load(), item, R.Category(),
                                                memorized, reset, "m/d/y", "");
    EXPECT_EQ(count, c.Count);
    EXPECT_EQ(R.Resets, c.Resets);
    ASSERT_EQ(delivered.size(), static_cast<size_t>(c.Count));
    const auto expectedDate = [](TDate date) { return date < 0 ? Today() : date; };
    EXPECT_EQ(delivered.front()->Date(), expectedDate(c.FirstDate));
    EXPECT_DOUBLE_EQ(delivered.front()->GetAmount(), c.FirstAmount);
    EXPECT_EQ(delivered.back()->Date(), expectedDate(c.LastDate));
    EXPECT_DOUBLE_EQ(delivered.back()->GetAmount(), c.LastAmount);
    for (size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_EQ(delivered[i]->Row(), static_cast<int32_t>(i + 1));
        // A memorized list read before any account gets an account of its own.
        const std::string fileName = delivered[i]->FileName();
        EXPECT_TRUE(fileName == c.File || fileName == "Memorized(Internal)") << fileName;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, QIFCorpusTest, ::testing::ValuesIn(CorpusCases()));

TEST(QIFCorpusFilesTest, EveryCorpusFileHasItsExpectations) {
    if (!fs::is_directory(CorpusFolder)) GTEST_SKIP() << "no corpus at " << CorpusFolder;
    std::set<std::string> known;
    for (const CorpusCase& c : CorpusCases()) known.insert(c.File);
    for (const auto& entry : fs::directory_iterator(CorpusFolder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(known.count(name) == 1) << name << " has no expectations here";
    }
}

class QIFCorpusSpotTest : public QIFTestBase {};

TEST_F(QIFCorpusSpotTest, TextAndSplits) {
    if (!fs::is_directory(CorpusFolder)) GTEST_SKIP() << "no corpus at " << CorpusFolder;
    // Text outside ASCII survives a byte-order-marked UTF-8 file and a Windows-1252 one.
    const TImportItemCallback item = R.Item();
    ASSERT_EQ(TQIFParser::ParseFile((CorpusFolder / "qif2json__utf8.qif").string(), R.Load(), item,
                                    {}, {}, {}, "m/d/y", ""),
              1);
    EXPECT_EQ(R.Items[0]->Payee(), "SOME \u00a3$\u2122\u20ac CHARACTERS");
    EXPECT_EQ(R.Items[0]->AccountName(), "Bank");
    ASSERT_EQ(
        TQIFParser::ParseFile((CorpusFolder / "quiffen__test_FMQifTest2023-10-18.qif").string(),
                              R.Load(), item, {}, {}, {}, "m/d/y", ""),
        3);
    // The memorized transaction is numbered but, without its callback, delivered to no one.
    ASSERT_EQ(R.Items.size(), 3u);
    EXPECT_EQ(R.Items[1]->Payee(), "Er\u00f6ffnungssaldo");
    EXPECT_EQ(R.Items[2]->GetSplit().size(), 2u);
    EXPECT_DOUBLE_EQ(R.Items[2]->GetSplit()[0]->GetSplitAmount(), 200);
}

}  // namespace
