/*
 * Exercises the security registry behind Securities(), SecuritiesIfAny() and
 * RegisterSecurityLookup(), the TSecurityList it is built on, and the TParsedTransaction methods
 * that read from it or add to it. Entries are registered either by id and type, keyed as
 * "TYPE:id", or by name, keyed on the trimmed upper-cased name. Both kinds live in one list, and
 * each entry's ID comes from its position in that list. Transactions fill a missing name, id, type
 * or ticker from a matching entry, and only registration creates the registry.
 */
#include "model/ParsedTransaction.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

class SecuritiesTest : public ::testing::Test {
protected:
    // Startup before and shutdown after each test let every test begin without a registry, which
    // the null checks at the start of several tests depend on.
    void SetUp() override { ParsedTransactionStartup(); }
    void TearDown() override { ParsedTransactionShutdown(); }

    // Entry at a 0-based position; Securities() builds an empty registry when none exists, as the
    // release test shows.
    static const TSecurity& At(int32_t index) { return Securities().Item(index); }
};

TEST_F(SecuritiesTest, NewCategoryDefaults) {
    TParsedCategory C;
    EXPECT_EQ(C.CategoryType(), "E");
    EXPECT_FALSE(C.Tax());
    EXPECT_EQ(C.Budget(), 0);
    EXPECT_EQ(C.Name(), "");
    EXPECT_EQ(C.Description(), "");
    EXPECT_EQ(C.TaxSchedule(), "");
    EXPECT_EQ(C.Row(), 0);
}

// Only registering creates the registry, ReleaseSecurities drops it, and the next Securities()
// call builds a fresh empty one.
TEST_F(SecuritiesTest, RegistryExistsOnlyAfterFirstUseAndIsReleased) {
    EXPECT_EQ(SecuritiesIfAny(), nullptr);
    RegisterSecurityLookup("1", "", "a", "b");
    ASSERT_NE(SecuritiesIfAny(), nullptr);
    ReleaseSecurities();
    EXPECT_EQ(SecuritiesIfAny(), nullptr);
    EXPECT_EQ(Securities().Count(), 0);  // created anew, empty
}

TEST_F(SecuritiesTest, ById) {
    // The key is the upper-cased type, a colon and the id as given, and the ID is the entry's
    // 0-based position as text, here "0".
    RegisterSecurityLookup("12ab", "CUSIP", "Acme Fund", "ACMF");
    ASSERT_EQ(Securities().Count(), 1);
    EXPECT_EQ(Securities().Key(0), "CUSIP:12ab");
    EXPECT_EQ(At(0).ID, "0");
    EXPECT_EQ(At(0).TypeID, "CUSIP");
    EXPECT_EQ(At(0).Name, "Acme Fund");
    EXPECT_EQ(At(0).Ticker, "ACMF");

    // The type is upper-cased in the key and the id is not, but keys match without letter case.
    RegisterSecurityLookup("12AB", "cusip", "Acme Fund Inc", "");
    // Same key, so the entry is updated in place: name and ticker are overwritten even by an empty
    // value, while ID and the stored type stay.
    ASSERT_EQ(Securities().Count(), 1);
    EXPECT_EQ(At(0).ID, "0");
    EXPECT_EQ(At(0).TypeID, "CUSIP");
    EXPECT_EQ(At(0).Name, "Acme Fund Inc");
    EXPECT_EQ(At(0).Ticker, "");

    // An empty type becomes INTERNAL in both the key and TypeID, and the second entry gets ID "1".
    RegisterSecurityLookup("123", "", "Other", "OTH");
    ASSERT_EQ(Securities().Count(), 2);
    EXPECT_EQ(Securities().Key(1), "INTERNAL:123");
    EXPECT_EQ(At(1).TypeID, "INTERNAL");
    EXPECT_EQ(At(1).ID, "1");

    RegisterSecurityLookup("x", "isin", "", "");
    EXPECT_EQ(Securities().Key(2), "ISIN:x");
    EXPECT_EQ(At(2).TypeID, "isin");  // kept as given
}

TEST_F(SecuritiesTest, ByNameSharesTheNumberingFromOne) {
    RegisterSecurityLookup("1", "CUSIP", "First", "F");
    // The name form takes name, ticker and type. Its key is the trimmed upper-cased name, while
    // Name keeps the spaces, and its ID is the 1-based position: position 1 gives "2".
    RegisterSecurityLookup(" acme fund ", "ACMF", "Mutual Fund");
    ASSERT_EQ(Securities().Count(), 2);
    EXPECT_EQ(Securities().Key(1), "ACME FUND");
    EXPECT_EQ(At(1).ID, "2");
    EXPECT_EQ(At(1).Name, " acme fund ");
    EXPECT_EQ(At(1).Ticker, "ACMF");
    EXPECT_EQ(At(1).TypeID, "Mutual Fund");

    // Updating by name keeps the old ticker when the new one is empty, but an empty type and the
    // new spelling of the name replace the old ones.
    RegisterSecurityLookup("ACME FUND", "", "");
    ASSERT_EQ(Securities().Count(), 2);
    EXPECT_EQ(At(1).ID, "2");
    EXPECT_EQ(At(1).Ticker, "ACMF");  // an empty ticker keeps the old one
    EXPECT_EQ(At(1).TypeID, "");
    EXPECT_EQ(At(1).Name, "ACME FUND");

    // An id entry and a name entry may carry the same ID.
    RegisterSecurityLookup("2", "CUSIP", "Third", "T");
    // The id entry at position 2 gets "2", the same as the name entry at position 1, and Zeta at
    // position 3 gets "4".
    RegisterSecurityLookup("Zeta", "Z", "Stock");
    EXPECT_EQ(At(2).ID, "2");
    EXPECT_EQ(At(3).ID, "4");
}

TEST_F(SecuritiesTest, KeysMatchWithoutLetterCaseBeyondAscii) {
    // Keys compare under full case folding: ß matches SS and é matches É, but accents are not
    // dropped, so plain e does not match.
    RegisterSecurityLookup("écu-ß", "CUSIP", "Écu", "E");
    EXPECT_EQ(Securities().IndexOf("cusip:ÉCU-SS"), 0);
    EXPECT_EQ(Securities().IndexOf("CUSIP:écu-ß"), 0);
    EXPECT_EQ(Securities().IndexOf("CUSIP:ecu-ss"), -1);
    // A type and id that differ only in case update the single entry instead of adding one.
    RegisterSecurityLookup("ÉCU-ß", "Cusip", "Écu 2", "");
    EXPECT_EQ(Securities().Count(), 1);
    EXPECT_EQ(At(0).Name, "Écu 2");
    // A name that has the shape of an id key finds that entry.
    RegisterSecurityLookup("cusip:écu-ß", "NEW", "");
    EXPECT_EQ(Securities().Count(), 1);
    EXPECT_EQ(At(0).Ticker, "NEW");
}

TEST_F(SecuritiesTest, ListFindsTheFirstOfEqualKeysAndKeepsOrder) {
    // Add returns the new entry's 0-based position and keeps insertion order; each of the 500 keys
    // is added twice, at i and at i + 500.
    TSecurityList list;
    for (int i = 0; i < 1000; ++i) {
        auto s = std::make_unique<TSecurity>();
        s->ID = std::to_string(i);
        EXPECT_EQ(list.Add("key" + std::to_string(i % 500), std::move(s)), i);
    }
    EXPECT_EQ(list.Count(), 1000);
    // Lookup ignores letter case and returns the first entry under a key, so "KEY7" finds 7, not
    // 507.
    EXPECT_EQ(list.IndexOf("KEY7"), 7);
    EXPECT_EQ(list.Find("Key499")->ID, "499");
    EXPECT_EQ(list.Item(507).ID, "507");
    // i % 500 never reaches 500, so no entry has this key.
    EXPECT_EQ(list.Find("key500"), nullptr);
}

TEST_F(SecuritiesTest, TransactionLooksUpById) {
    TParsedTransaction T;
    T.SetSecurityID("12ab");
    T.SetSecurityType("CUSIP");
    // With no registry, lookup must neither fill the name nor create a registry.
    T.PopulateSecurityById();  // no registry yet
    EXPECT_EQ(T.SecurityName(), "");
    EXPECT_EQ(SecuritiesIfAny(), nullptr);

    // The key built from the transaction's type and id matches this entry without regard to case.
    RegisterSecurityLookup("12AB", "cusip", "Acme Fund", "ACMF");
    T.PopulateSecurityById();
    EXPECT_EQ(T.SecurityName(), "Acme Fund");
    EXPECT_EQ(T.Ticker(), "ACMF");

    TParsedTransaction noId;
    noId.SetSecurityType("CUSIP");
    // An empty id finds nothing.
    noId.PopulateSecurityById();
    EXPECT_EQ(noId.SecurityName(), "");
}

TEST_F(SecuritiesTest, TransactionLooksUpByName) {
    TParsedTransaction T;
    T.SetSecurityName("Acme Fund");
    T.SetSecurityID("keep");
    T.PopulateSecurityByName();  // before any registration: nothing at all
    EXPECT_EQ(T.SecurityID(), "keep");

    RegisterSecurityLookup(" acme fund ", "ACMF", "Mutual Fund");
    // A trimmed, case-insensitive name match fills ID, type and ticker from the entry; the first
    // name entry at position 0 has ID "1".
    T.PopulateSecurityByName();
    EXPECT_EQ(T.SecurityID(), "1");
    EXPECT_EQ(T.SecurityType(), "Mutual Fund");
    EXPECT_EQ(T.Ticker(), "ACMF");

    TParsedTransaction unknown;
    unknown.SetSecurityName("Nope");
    unknown.SetSecurityID("keep");
    // An unknown name leaves the existing ID alone.
    unknown.PopulateSecurityByName();
    EXPECT_EQ(unknown.SecurityID(), "keep");
}

TEST_F(SecuritiesTest, TransactionWithoutNameKeepsItsIdAndIsLookedUpById) {
    // As an investment statement's transactions arrive: an id and its type, no name. The
    // statement's security list holds the first security and lacks the second.
    RegisterSecurityLookup("111", "CUSIP", "Acme Fund", "ACMF");
    RegisterSecurityLookup("Other Fund", "OTH", "Mutual Fund");
    TParsedTransaction listed;
    listed.SetSecurityID("111");
    listed.SetSecurityType("cusip");
    TParsedTransaction unlisted;
    unlisted.SetSecurityID("999");
    unlisted.SetSecurityType("CUSIP");
    // Without a name, the by-name call falls back to lookup by id and must not mark the
    // transaction touched; the id and its given type spelling are kept.
    for (TParsedTransaction* T : {&listed, &unlisted}) {
        T->SetNotTouched();
        T->PopulateSecurityByName();
        EXPECT_FALSE(T->isTouched());
    }
    EXPECT_EQ(listed.SecurityID(), "111");
    EXPECT_EQ(listed.SecurityType(), "cusip");
    EXPECT_EQ(listed.SecurityName(), "Acme Fund");
    EXPECT_EQ(listed.Ticker(), "ACMF");
    EXPECT_EQ(unlisted.SecurityID(), "999");
    EXPECT_EQ(unlisted.SecurityType(), "CUSIP");
    EXPECT_EQ(unlisted.SecurityName(), "");
    EXPECT_EQ(unlisted.Ticker(), "");
}

// What the window fills in after a load: without a ticker, by name; without a name, by id; a
// name not registered is not looked up by id.
TEST_F(SecuritiesTest, MissingDetailsComeByNameElseById) {
    struct Case {
        const char* name;
        const char* id;
        const char* ticker;
        const char* wantName;
        const char* wantId;
        const char* wantTicker;
    };
    const Case cases[] = {
        {"Acme Fund", "keep", "OWN", "Acme Fund", "keep", "OWN"},  // a ticker: nothing to do
        {"acme fund", "keep", "", "acme fund", "1", "ACMF"},       // by name
        {"", "111", "", "Other Fund", "111", "OTH"},               // by id
        {"Nope", "111", "", "Nope", "111", ""},                    // name unknown
        {"", "999", "", "", "999", ""},                            // id unknown
        {"", "", "", "", "", ""},                                  // nothing to look up
    };
    // Before any registration the call must not create the registry.
    TParsedTransaction unregistered;
    unregistered.SetSecurityName("Acme Fund");
    unregistered.PopulateMissingSecurityDetails();  // no registry: none is created
    EXPECT_EQ(SecuritiesIfAny(), nullptr);
    EXPECT_EQ(unregistered.Ticker(), "");
    RegisterSecurityLookup("Acme Fund", "ACMF", "Mutual Fund");
    RegisterSecurityLookup("111", "CUSIP", "Other Fund", "OTH");
    // Every case uses type CUSIP, so the id rows look up CUSIP:111 or CUSIP:999; the "Nope" row
    // shows an unknown name stops before any id lookup.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << "|" << c.id << "|" << c.ticker);
        TParsedTransaction T;
        T.SetSecurityName(c.name);
        T.SetSecurityID(c.id);
        T.SetSecurityType("CUSIP");
        T.SetTicker(c.ticker);
        T.PopulateMissingSecurityDetails();
        EXPECT_EQ(T.SecurityName(), c.wantName);
        EXPECT_EQ(T.SecurityID(), c.wantId);
        EXPECT_EQ(T.Ticker(), c.wantTicker);
    }
}

TEST_F(SecuritiesTest, TransactionRegistersByName) {
    TParsedTransaction blank;
    blank.SetSecurityName("   ");
    // A whitespace-only name trims to an empty key, so nothing is registered.
    blank.RegisterSecurityByName();  // empty key: nothing, no registry
    EXPECT_EQ(SecuritiesIfAny(), nullptr);

    // One id entry first, so the new name entry lands at position 1 and gets ID "2".
    RegisterSecurityLookup("9", "CUSIP", "Other", "O");
    TParsedTransaction T;
    T.SetSecurityName(" Acme ");
    T.SetTicker("ACM");
    T.SetNotTouched();
    // Registering writes the new entry's ID and INTERNAL type back to the transaction and marks it
    // touched.
    T.RegisterSecurityByName();
    ASSERT_EQ(Securities().Count(), 2);
    EXPECT_EQ(Securities().Key(1), "ACME");
    EXPECT_EQ(At(1).ID, "2");
    EXPECT_EQ(At(1).TypeID, "INTERNAL");
    EXPECT_EQ(At(1).Name, " Acme ");
    EXPECT_EQ(At(1).Ticker, "ACM");
    EXPECT_EQ(T.SecurityID(), "2");
    EXPECT_EQ(T.SecurityType(), "INTERNAL");
    EXPECT_TRUE(T.isTouched());

    TParsedTransaction second;
    second.SetSecurityName("acme");
    second.SetNotTouched();
    // Same key in another case: no new entry, and the transaction takes the ID, type and stored
    // ticker of the existing one.
    second.RegisterSecurityByName();
    EXPECT_EQ(Securities().Count(), 2);
    EXPECT_EQ(second.SecurityID(), "2");
    EXPECT_EQ(second.SecurityType(), "INTERNAL");
    EXPECT_EQ(second.Ticker(), "ACM");
    EXPECT_TRUE(second.isTouched());
}

}  // namespace
