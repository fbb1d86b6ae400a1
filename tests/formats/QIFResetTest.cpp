// The date-order reset: a date that converts only in another order (its day is above 12)
// proves the file's order. Later dates are read in it; when dates already read would change,
// the receiver is reset and the file is read again in the proven order, at most twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/formats/QIFTestSupport.h"

namespace {

using ::testing::ElementsAre;

class QIFResetTest : public QIFTestBase {
protected:
    std::vector<TDate> ItemDates() const {
        std::vector<TDate> dates;
        for (const auto& T : R.Items) dates.push_back(T->Date());
        return dates;
    }
};

TEST_F(QIFResetTest, ProofAfterAnAmbiguousDateReadsTheFileAgain) {
    const int32_t count =
        Read("!Type:Bank\nD01/02/2020\nPA\nT1\n^\nD13/02/2020\nPB\nT2\n^\nD03/04/2020\nPC\nT3\n^");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(R.Resets, 1);
    EXPECT_THAT(ItemDates(), ElementsAre(ConvertedDay(2020, 2, 1), ConvertedDay(2020, 2, 13),
                                         ConvertedDay(2020, 4, 3)));
    EXPECT_EQ(R.Items[0]->Row(), 1);
    // One start and one end call for the whole read; nothing delivered twice after the reset.
    EXPECT_THAT(R.EventsStartingWith("load:0"), ElementsAre("load:0:0"));
    EXPECT_THAT(R.EventsStartingWith("load:2"), ElementsAre("load:2:0"));
    EXPECT_THAT(R.EventsStartingWith("item:"), ElementsAre("item:A", "item:A", "item:B", "item:C"));
    // The account of the first pass is gone with what the receiver dropped.
    ASSERT_EQ(AllAccounts().size(), 1u);
    EXPECT_EQ(AllAccounts().front()->Transactions().Count(), 3);
    // Running balances start again from 0 in the new pass.
    EXPECT_DOUBLE_EQ(R.Items[2]->GetBalance(), 6);
    EXPECT_DOUBLE_EQ(AllAccounts().front()->Balance(), 6);
}

TEST_F(QIFResetTest, ProofBeforeAnyAmbiguousDateSwitchesWithoutReset) {
    EXPECT_EQ(Read("!Type:Bank\nD13/02/2020\n^\nD01/02/2020\n^"), 2);
    EXPECT_EQ(R.Resets, 0);
    EXPECT_THAT(ItemDates(), ElementsAre(ConvertedDay(2020, 2, 13), ConvertedDay(2020, 2, 1)));
}

TEST_F(QIFResetTest, DatesThatReadTheSameInBothOrdersNeedNoReset) {
    EXPECT_EQ(Read("!Type:Bank\nD2020/01/02\n^\nD2020/02/13\n^\nD2020/03/04\n^"), 3);
    EXPECT_EQ(R.Resets, 0);
    EXPECT_THAT(ItemDates(), ElementsAre(ConvertedDay(2020, 1, 2), ConvertedDay(2020, 2, 13),
                                         ConvertedDay(2020, 3, 4)));
}

TEST_F(QIFResetTest, FileInTheGivenOrderIsNeverReset) {
    TReadOptions options;
    options.DateFormat = "d/m/y";
    EXPECT_EQ(Read("!Type:Bank\nD01/02/2020\n^\nD13/02/2020\n^", options), 2);
    EXPECT_EQ(R.Resets, 0);
    EXPECT_THAT(ItemDates(), ElementsAre(ConvertedDay(2020, 2, 1), ConvertedDay(2020, 2, 13)));
}

TEST_F(QIFResetTest, WithoutAResetCallbackOnlyLaterDatesFollowTheProof) {
    TReadOptions options;
    options.WithReset = false;
    EXPECT_EQ(Read("!Type:Bank\nD01/02/2020\n^\nD13/02/2020\n^\nD03/04/2020\n^", options), 3);
    EXPECT_THAT(ItemDates(), ElementsAre(ConvertedDay(2020, 1, 2), ConvertedDay(2020, 2, 13),
                                         ConvertedDay(2020, 4, 3)));
}

TEST_F(QIFResetTest, AtMostTwoResetsAndNeverBackToAnOrderUsed) {
    // Proves day-first, then year-first; in the third pass the day-first proof is ignored.
    EXPECT_EQ(Read("!Type:Bank\nD01/02/03\n^\nD13/02/2003\n^\nD2003/02/13\n^"), 3);
    EXPECT_EQ(R.Resets, 2);
    EXPECT_THAT(ItemDates(), ElementsAre(ConvertedDay(2001, 2, 3), ConvertedDay(2003, 2, 13),
                                         ConvertedDay(2003, 2, 13)));
    EXPECT_EQ(AllAccounts().size(), 1u);
}

TEST_F(QIFResetTest, LaterProofChecksEveryDateOfThePass) {
    // 01/01/03 reads the same month or day first, so the day-first proof switches without a
    // reset; the year-first proof then finds that 01/01/03 changes and resets.
    EXPECT_EQ(Read("!Type:Bank\nD01/01/03\n^\nD13/02/2003\n^\nD2003/02/14\n^"), 3);
    EXPECT_EQ(R.Resets, 1);
    EXPECT_THAT(ItemDates(), ElementsAre(ConvertedDay(2001, 1, 3), ConvertedDay(2003, 2, 13),
                                         ConvertedDay(2003, 2, 14)));
}

TEST_F(QIFResetTest, ReadingAgainStartsFromTheFirstSection) {
    const int32_t count = Read(R"(!Type:Cat
NFood
^
!Type:Bank
D01/02/2020
PA
^
!Type:Memorized
D13/02/2020
PB
SFood
^)");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(R.Resets, 1);
    ASSERT_EQ(R.Categories.size(), 1u);
    EXPECT_EQ(R.Categories[0]->Row(), 1);
    ASSERT_EQ(R.Items.size(), 1u);
    EXPECT_EQ(R.Items[0]->Date(), ConvertedDay(2020, 2, 1));
    ASSERT_EQ(R.Memorized.size(), 1u);
    EXPECT_EQ(R.Memorized[0]->Row(), 2);
    EXPECT_EQ(R.Memorized[0]->GetSplit().size(), 1u);
}

TEST_F(QIFResetTest, PlainStatementBeforeHeadersIsReadAgainInTheTransactionSection) {
    EXPECT_EQ(Read("D01/02/2020\nPA\n^\n!Type:Memorized\nD13/02/2020\nPB\n^"), 2);
    EXPECT_EQ(R.Resets, 1);
    ASSERT_EQ(R.Items.size(), 1u);
    EXPECT_EQ(R.Items[0]->Payee(), "A");
    ASSERT_EQ(R.Memorized.size(), 1u);
    EXPECT_EQ(R.Memorized[0]->Payee(), "B");
}

TEST_F(QIFResetTest, ReleaseInsideTheResetCallbackWaitsForTheReadToEnd) {
    // The window clears its list inside the reset and releases what reads left: the reader
    // still holds its account and its record being read, so nothing may go yet.
    const TStrings lines =
        SplitLines("!Type:Bank\nD01/02/2020\nPA\nSFood\n$1\n^\nD13/02/2020\nPB\nSHome\n$2\n^");
    size_t freedAtReset = 1;
    const TImportResetCallback reset = [&]() {
        R.Items.clear();
        freedAtReset = ReleaseUndeliveredTransactions();
    };
    EXPECT_EQ(
        TQIFParser::ParseStrings(lines, "bank.qif", R.Load(), R.Item(), {}, {}, reset, "m/d/y", ""),
        2);
    EXPECT_EQ(freedAtReset, 0u);
    ASSERT_EQ(R.Items.size(), 2u);
    EXPECT_EQ(R.Items[1]->GetSplit().at(0)->RawCategory(), "Home");
    // After the read, the first pass's part goes with its account.
    EXPECT_EQ(AllAccounts().size(), 2u);
    EXPECT_EQ(ReleaseUndeliveredTransactions(), 1u);
    EXPECT_EQ(AllAccounts().size(), 1u);
}

TEST_F(QIFResetTest, ExceptionFromTheResetCallbackPassesAfterTheFinalCall) {
    const TStrings lines = SplitLines("!Type:Bank\nD01/02/2020\nPA\n^\nD13/02/2020\nPB\n^");
    const TImportResetCallback reset = [this]() {
        R.Items.clear();
        throw std::runtime_error("cannot reset");
    };
    EXPECT_THROW(
        TQIFParser::ParseStrings(lines, "bank.qif", R.Load(), R.Item(), {}, {}, reset, "m/d/y", ""),
        std::runtime_error);
    EXPECT_EQ(R.Events.back(), "load:2:0");
    // The first pass's account, emptied by the receiver, and the pending record are gone.
    EXPECT_TRUE(AllAccounts().empty());
}

// ---------------------------------------------------------------------------------------------
// Which order a read settles on, and the confirmed order around it

struct DateOrderCase {
    std::string Name;
    std::string Text;  // the dates of a bank section, one record each
    std::string DateFormat;
    std::string Preferred;  // the preferred order while reading
    int32_t Resets;
    TDate FirstDate;
    // ConfirmedDateFormat as the reset callback sees it, at each reset.
    std::vector<std::string> ConfirmedAtReset;
    std::string ConfirmedAfter;  // set to "before" ahead of the read
};

void PrintTo(const DateOrderCase& c, std::ostream* os) { *os << c.Name; }

class QIFDateOrderTest : public QIFTestBase, public ::testing::WithParamInterface<DateOrderCase> {};

TEST_P(QIFDateOrderTest, Settles) {
    const DateOrderCase& c = GetParam();
    const TDateHelperGuard preferred(2025, 2025, c.Preferred);
    TDateHelper::SetConfirmedDateFormat("before");
    std::string text = "!Type:Bank\n";
    for (const std::string& date : SplitCommaText(c.Text)) text += "D" + date + "\n^\n";
    const TStrings lines = SplitLines(text);
    std::vector<std::string> confirmedAtReset;
    const TImportResetCallback reset = [&]() {
        confirmedAtReset.push_back(TDateHelper::ConfirmedDateFormat());
        R.Items.clear();
    };
    const int32_t count = TQIFParser::ParseStrings(lines, "bank.qif", R.Load(), R.Item(), {}, {},
                                                   reset, c.DateFormat, "");
    EXPECT_EQ(count, static_cast<int32_t>(SplitCommaText(c.Text).size()));
    EXPECT_EQ(static_cast<int32_t>(confirmedAtReset.size()), c.Resets);
    ASSERT_FALSE(R.Items.empty());
    EXPECT_EQ(R.Items.front()->Date(), c.FirstDate);
    EXPECT_EQ(confirmedAtReset, c.ConfirmedAtReset);
    EXPECT_EQ(TDateHelper::ConfirmedDateFormat(), c.ConfirmedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QIFDateOrderTest,
    ::testing::Values(
        // Read day first until 02/13 proves month first: read again once, 01/02 is 2 January.
        DateOrderCase{"DayFirstFileProvesMonthFirst",
                      "01/02/2020,02/13/2020",
                      "d/m/y",
                      "M/D/Y",
                      1,
                      ConvertedDay(2020, 1, 2),
                      {"m/d/y"},
                      "m/d/y"},
        // No order given: the preferred one, here day first, is where reading starts.
        DateOrderCase{"EmptyOrderStartsFromThePreferredOne",
                      "01/02/2020,02/13/2020",
                      "",
                      "D/M/Y",
                      1,
                      ConvertedDay(2020, 1, 2),
                      {"m/d/y"},
                      "m/d/y"},
        // Dates that prove nothing leave the confirmed order as it was before the read.
        DateOrderCase{"ReadWithoutProofKeepsTheConfirmedOrder",
                      "01/02/2020,03/04/2020",
                      "m/d/y",
                      "M/D/Y",
                      0,
                      ConvertedDay(2020, 1, 2),
                      {},
                      "before"},
        // The check of the dates read so far converts 02/13/2003 with another order's fall-back
        // (it confirms month first) before 01/02/03 proves the pass wrong; the receiver still
        // sees the order that 2003/02/16 proved.
        DateOrderCase{"CheckOfEarlierDatesKeepsTheProvenOrder",
                      "02/13/2003,01/02/03,2003/02/16",
                      "m/d/y",
                      "M/D/Y",
                      1,
                      ConvertedDay(2003, 2, 13),
                      {"y/m/d"},
                      "y/m/d"},
        DateOrderCase{"ProofAfterManyDatesOfTheFirstOrder",
                      "01/02/03,02/13/2003,02/14/2003,02/15/2003,2003/02/16",
                      "m/d/y",
                      "M/D/Y",
                      1,
                      ConvertedDay(2001, 2, 3),
                      {"y/m/d"},
                      "y/m/d"}));

}  // namespace
