#include "formats/ParserHelper.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/formats/QIFTestSupport.h"

namespace {

// Which reader a file name reaches. The lines are a QIF statement: the QIF reader delivers its
// one transaction, the OFX reader finds no statement in it but reports progress, and with no
// reader nothing is called at all.
enum class Route { OFX, QIF, None };

struct RouteCase {
    std::string FileName;
    Route Expected;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << '[' << c.FileName << "] "
        << (c.Expected == Route::OFX   ? "OFX"
            : c.Expected == Route::QIF ? "QIF"
                                       : "none");
}

class ParserHelperRouteTest : public QIFTestBase,
                              public ::testing::WithParamInterface<RouteCase> {};

TEST_P(ParserHelperRouteTest, Routes) {
    const TStrings lines = SplitLines("!Type:Bank\nD01/02/2020\nPQIFPAYEE\nT5\n^\n");
    const int32_t count = TParserHelper::GetImportTransactions(
        lines, GetParam().FileName, R.Load(), R.Item(), R.Category(), R.MemorizedItem(), R.Reset(),
        "m/d/y", "");
    switch (GetParam().Expected) {
    case Route::QIF:
        EXPECT_EQ(count, 1);
        ASSERT_EQ(R.Items.size(), 1u);
        EXPECT_EQ(R.Items[0]->Payee(), "QIFPAYEE");
        break;
    case Route::OFX:
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(R.Items.empty());
        ASSERT_FALSE(R.Events.empty()) << "no reader ran";
        EXPECT_EQ(R.Events.front(), "load:0:0");
        EXPECT_EQ(R.Events.back(), "load:2:0");
        break;
    case Route::None:
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(R.Events.empty());
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileNames, ParserHelperRouteTest,
    ::testing::Values(
        RouteCase{"a.ofx", Route::OFX}, RouteCase{"A.QBO", Route::OFX},
        RouteCase{"b.Qfx", Route::OFX}, RouteCase{"c.aso", Route::OFX},
        RouteCase{"d.ofc", Route::OFX}, RouteCase{"e.qif", Route::QIF},
        RouteCase{"f.QMTF", Route::QIF}, RouteCase{"/home/user/E.Qif", Route::QIF},
        // No extension, or a trailing dot: the empty extension plus its comma is found.
        RouteCase{"statement", Route::OFX}, RouteCase{"statement.", Route::OFX},
        // Tails of the five names also match the substring test.
        RouteCase{"x.X", Route::OFX}, RouteCase{"x.fx", Route::OFX}, RouteCase{"x.C", Route::OFX},
        RouteCase{"x.FC", Route::OFX}, RouteCase{"x.O", Route::OFX}, RouteCase{"x.BO", Route::OFX},
        RouteCase{"x.SO", Route::OFX}, RouteCase{"x.QI", Route::None},
        RouteCase{"x.QM", Route::None}, RouteCase{"x.TXT", Route::None},
        RouteCase{"g.qif.txt", Route::None}, RouteCase{"x.OFXX", Route::None},
        // Only the last path component counts; a dot-file's whole name is its extension.
        RouteCase{"/data/x.qif/statement", Route::OFX}, RouteCase{"/data/x.ofx/e.qif", Route::QIF},
        RouteCase{"/data/.qif", Route::QIF}));

class ParserHelperTest : public QIFTestBase {};

TEST_F(ParserHelperTest, QIFReaderGetsEveryArgument) {
    const TStrings lines = SplitLines(
        "!Type:Cat\nNFood\n^\n!Type:Bank\nD01/02/2020\n^\nD13/02/2020\n^\n"
        "!Type:Memorized\nPRent\n^\n");
    const int32_t count = TParserHelper::GetImportTransactions(
        lines, "/tmp/statement.qif", R.Load(), R.Item(), R.Category(), R.MemorizedItem(), R.Reset(),
        "y/m/d", "EUR");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(R.Categories.size(), 1u);
    EXPECT_EQ(R.Memorized.size(), 1u);
    // Read year first, 01/02/2020 fails in that order and falls back to month first; the
    // second date then proves day first, so the file is read again.
    EXPECT_EQ(R.Resets, 1);
    ASSERT_EQ(R.Items.size(), 2u);
    EXPECT_EQ(R.Items[0]->Date(), ConvertedDay(2020, 2, 1));
    EXPECT_EQ(R.Items[0]->Currency(), "EUR");
    EXPECT_EQ(R.Items[0]->FileName(), "statement.qif");
}

}  // namespace
