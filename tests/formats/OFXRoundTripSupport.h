// The round trip of the OFX writer, shared by the tests and the fuzz target (no test framework
// here): read a statement, write what was read as one document, read that back, and compare.
// Reading goes through ReadBack only, so a change of the reader's call shape is made here once.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/OFXParser.h"
#include "model/DateUtils.h"
#include "model/ParsedTransaction.h"
#include "model/ParserCommons.h"
#include "model/StrUtils.h"

namespace ofxwriter_roundtrip {

using TDelivered = std::vector<std::unique_ptr<TParsedTransaction>>;

// Reads statement lines with the reader; the transactions come back in order of delivery.
inline TDelivered ReadBack(const TStrings& lines, const std::string& name = "written.ofx") {
    TDelivered items;
    TOFXParser::ParseStrings(lines, name, nullptr, [&items](std::unique_ptr<TParsedTransaction> t) {
        items.push_back(std::move(t));
    });
    return items;
}

// One written block: the transaction it came from and how it was written.
struct TWrittenItem {
    const TParsedTransaction* Source = nullptr;
    enum TKind { Bank, Buy, Sell, InvestmentBank } Kind = Bank;
};

inline TAccountTypeCode CodeOf(const TParsedTransaction& t) {
    return t.Account() != nullptr ? TOFXParser::EffectiveAccountType(*t.Account())
                                  : TOFXParser::EffectiveAccountType(TAccountTypeCode{0});
}

// Writes items as one document: header, one message set per kind of account in the order bank,
// card, investment (each account one statement, in order of first appearance), the security
// list after the investment set, footer. written receives the blocks in document order.
inline TStrings WriteDocument(const TDelivered& items, std::vector<TWrittenItem>& written) {
    using P = TOFXParser;
    TStrings lines;
    P::AddOFXHeader(lines, "");
    for (const TAccountTypeCode set :
         {TAccountTypeCode{1}, TAccountTypeCode{2}, TAccountTypeCode{4}}) {
        const auto inSet = [set](const TParsedTransaction& t) {
            const TAccountTypeCode code = CodeOf(t);
            return set == 1 ? code != 2 && code != 4 : code == set;
        };
        std::vector<TParsedAccount*> accounts;
        for (const auto& t : items) {
            if (t->Account() != nullptr && inSet(*t) &&
                std::find(accounts.begin(), accounts.end(), t->Account()) == accounts.end()) {
                accounts.push_back(t->Account());
            }
        }
        if (accounts.empty()) continue;
        TSecurityList securities;
        P::AddAccountTypeHeader(lines, *accounts.front());
        for (TParsedAccount* account : accounts) {
            P::AddAccountHeader(lines, *account);
            for (const auto& t : items) {
                if (t->Account() != account) continue;
                if (set != 4) {
                    P::AddTransaction(lines, *t);
                    written.push_back({t.get(), TWrittenItem::Bank});
                    continue;
                }
                if (P::IsInvestmentTrade(*t)) {
                    P::AddInvestmentTransaction(lines, *t);
                    written.push_back(
                        {t.get(), P::IsInvestmentBuy(*t) ? TWrittenItem::Buy : TWrittenItem::Sell});
                    TSecurity security = P::DocumentSecurity(*t);
                    if (!securities.Find(security.TypeID, security.ID)) {
                        const std::string key = security.TypeID + ":" + security.ID;
                        securities.Add(key, std::make_unique<TSecurity>(std::move(security)));
                    }
                }
            }
            // Cash movements follow every buy and sell of the list, as OFX orders them; the
            // writer leaves out only a row without money in or out.
            for (const auto& t : items) {
                if (set != 4 || t->Account() != account) continue;
                if (!P::IsInvestmentTrade(*t) && (t->AmountIn() != 0 || t->AmountOut() != 0)) {
                    P::AddInvestmentBankTransaction(lines, *t);
                    written.push_back({t.get(), TWrittenItem::InvestmentBank});
                }
            }
            P::AddAccountFooter(lines, *account);
        }
        P::AddAccountTypeFooter(lines, *accounts.back());
        if (set == 4) P::OFXSecurities(lines, securities);
    }
    P::AddOFXFooter(lines);
    return lines;
}

// ---- what the writer is expected to write, from the source transaction ----

inline std::string RemoveMarkup(std::string s) {
    s = ReplaceAllCaseless(s, "<br>", "");
    s = ReplaceAll(s, ">", "");
    return ReplaceAll(s, "<", "");
}

// Payee and memo as written, step by step as the writer's rule states them.
inline void ExpectedPayeeAndMemo(const TParsedTransaction& t, std::string& p, std::string& m) {
    using P = TOFXParser;
    const bool western = P::OFXEncoding == "Western";
    const bool check = !t.CheckNum().empty() && CodeOf(t) != 2 &&
                       (P::NonNumericChecks || StrToIntDef(t.CheckNum(), 0) != 0);
    p = RemoveMarkup(t.Payee());
    m = RemoveMarkup(t.Memo());
    if (western) {
        p = P::NormalizeASCII(LeftChars(Trim(p), 255));
        m = P::NormalizeASCII(LeftChars(Trim(m), 255));
    }
    if (P::SwitchPayeeDescription) std::swap(p, m);
    if (P::AddDescriptionToPayee) p = p + " " + m;
    if (P::PayeeMemoDuplicate) {
        if (p.empty() && m.empty()) {
            p = check ? RemoveMarkup("CHECK " + t.CheckNum()) : "No Payee";
        } else if (!p.empty() && m.empty() && !check) {
            m = p;
        } else if (p.empty() && !m.empty() && !check) {
            p = CleanupMemoForPayee(m);
        }
    }
    const bool ynab =
        P::SelectedOFXVersion == OFXVersionYNAB || P::SelectedQFXVersion == QFXVersionYNAB;
    p = P::NormalizeASCII(LeftChars(Trim(p), ynab ? 255 : 32));
    m = P::NormalizeASCII(LeftChars(Trim(m), MemoLimit));
    p = Trim(ReplaceAll(p, "&", " "));
    m = Trim(ReplaceAll(m, "&", " "));
    // Line breaks never reach the document.
    std::replace(p.begin(), p.end(), '\r', ' ');
    std::replace(p.begin(), p.end(), '\n', ' ');
    std::replace(m.begin(), m.end(), '\r', ' ');
    std::replace(m.begin(), m.end(), '\n', ' ');
}

// The date as written: to the second; a source without date is written as the moment of writing.
inline TDate ExpectedDate(TDate d) {
    int32_t y = 0, mo = 0, day = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(d, y, mo, day);
    DecodeTime(d, h, mi, s, ms);
    TDate value = 0;
    TryEncodeDateTime(y, mo, day, h, mi, s, 0, value);
    return value;
}

inline bool SameCents(double written, double source) {
    return std::fabs(written - source) <= 0.005 + 1e-12 * std::fabs(source);
}

// Compares what was read back with what was written from the sources; "" when they agree,
// else a description of the first difference.
inline std::string CompareRoundTrip(const std::vector<TWrittenItem>& written,
                                    const TDelivered& back, TDate writtenAt) {
    if (back.size() != written.size()) {
        return "read back " + std::to_string(back.size()) + " of " +
               std::to_string(written.size()) + " written transactions";
    }
    std::set<std::string> generated;
    for (size_t i = 0; i < written.size(); ++i) {
        const TParsedTransaction& source = *written[i].Source;
        const TParsedTransaction& read = *back[i];
        const std::string where = "transaction " + std::to_string(i + 1) + ": ";
        const bool noDate = source.Date() == 0;
        if (noDate ? std::fabs(read.Date() - writtenAt) > 1.0 / 24
                   : read.Date() != ExpectedDate(source.Date())) {
            return where + "date " + FormatDateTime("YYYY-MM-DD HH:NN:SS.ZZZ", read.Date()) +
                   " for " + FormatDateTime("YYYY-MM-DD HH:NN:SS.ZZZ", source.Date());
        }
        double amount = source.Amount();
        if (written[i].Kind == TWrittenItem::Buy) amount = -std::fabs(amount);
        if (written[i].Kind == TWrittenItem::Sell) amount = std::fabs(amount);
        // The amount reader takes a negative number of any size but none above
        // 999999999999.99: a larger amount is written as it is and reads back as 0.
        if (amount > 999999999999.99) amount = 0;
        if (!SameCents(read.Amount(), amount)) {
            return where + "amount " + FormatFloat("", read.Amount()) + " for " +
                   FormatFloat("", amount);
        }
        const std::string reference = Trim(source.Reference());
        if (!reference.empty() && !TOFXParser::GenerateUniqueReference) {
            if (read.Reference() != TOFXParser::EscapeOFXString(reference)) {
                return where + "FITID " + read.Reference() + " for " + reference;
            }
        } else if (read.Reference().empty() || !generated.insert(read.Reference()).second) {
            return where + "generated FITID empty or repeated: " + read.Reference();
        }
        if (written[i].Kind == TWrittenItem::Buy || written[i].Kind == TWrittenItem::Sell) {
            const double units = std::fabs(source.Quantity());
            if (std::fabs(std::fabs(read.Quantity()) - units) > 0.00005 + 1e-12 * units) {
                return where + "units " + FormatFloat("", read.Quantity()) + " for " +
                       FormatFloat("", source.Quantity());
            }
            continue;
        }
        // The reader treats the written payee and memo as it treats any file's.
        std::string p, m;
        ExpectedPayeeAndMemo(source, p, m);
        TParsedTransaction expected;
        expected.SetPayee(p);
        expected.SetMemo(m);
        expected.EnhanceMemo();
        if (read.Payee() != expected.Payee() || read.Memo() != expected.Memo()) {
            return where + "payee|memo " + read.Payee() + "|" + read.Memo() + " for " +
                   expected.Payee() + "|" + expected.Memo() + " (source " + source.Payee() + "|" +
                   source.Memo() + ")";
        }
    }
    return {};
}

// ---- the pairing of buys and sells with the security list ----

// The value of an element line, without a closing tag.
inline std::string ElementValue(const std::string& line, std::string_view tag) {
    std::string value = line.substr(tag.size());
    const size_t close = value.find("</");
    return close == std::string::npos ? value : value.substr(0, close);
}

// "" when every security a buy or sell names has an id and a type and is in the document's
// security list (letter case ignored, as the reader pairs them); else the first one that is
// not, as "type:id". Each "<SECID>" aggregate is taken whole, so one that lacks its id or its
// type line (the writer writes no line for an empty value) shows as a key with an empty side.
inline std::string UnpairedSecurity(const TStrings& lines) {
    std::set<std::string> listed;
    std::vector<std::string> named;
    bool inList = false;
    std::string id, type;
    for (const std::string& line : lines) {
        if (line == "<SECLIST>" || line == "</SECLIST>") inList = line == "<SECLIST>";
        if (line == "<SECID>") {
            id.clear();
            type.clear();
        }
        if (line.rfind("<UNIQUEID>", 0) == 0) id = ElementValue(line, "<UNIQUEID>");
        if (line.rfind("<UNIQUEIDTYPE>", 0) == 0) type = ElementValue(line, "<UNIQUEIDTYPE>");
        if (line == "</SECID>") {
            std::string key = type + ":" + id;
            if (inList) {
                listed.insert(FoldCase(key));
            } else {
                named.push_back(std::move(key));
            }
        }
    }
    for (const std::string& key : named) {
        if (key.front() == ':' || key.back() == ':' || !listed.contains(FoldCase(key))) return key;
    }
    return {};
}

}  // namespace ofxwriter_roundtrip
