#pragma once

// Writing transactions as QIF and reading the lines back with the QIF reader: the writer's
// oracle. Shared by the round-trip tests and the round-trip fuzz target, so it uses no test
// framework; a comparison returns the first difference in words, or "" when there is none.
// ReadBackQIF is the one place where written lines meet the reader.

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/QIFParser.h"
#include "model/ParsedTransaction.h"

// What a writer call is given besides the transaction.
struct TQIFWriteOptions {
    uint8_t Target = 0;
    std::string NumberFormat = "0.00";
    std::string SharesFormat = "0.0000";
    bool AlwaysMarkCleared = false;
};

// The date order a target's files are read in.
inline std::string QIFReadOrder(uint8_t target) {
    if (target == QIFTargetNetSuite || target == QIFTargetAccountEdge ||
        target == QIFTargetOldMSMoneyNonUS) {
        return "d/m/y";
    }
    return "m/d/y";
}

// The file a caller would write: for every run of transactions of one account its header lines
// (QIFAccountInfo), then each transaction's record (TransactionToQIF).
inline TStrings WriteQIFFile(const std::vector<TParsedTransaction*>& transactions,
                             const TQIFWriteOptions& options) {
    TStrings file;
    TStrings lines;
    const TParsedAccount* current = nullptr;
    bool first = true;
    for (TParsedTransaction* T : transactions) {
        const TParsedAccount* account = T->GetAccount();
        if (first || account != current) {
            if (account != nullptr) {
                TQIFParser::QIFAccountInfo(*account, lines, "Bank", "Default", options.Target);
            } else {
                lines = {"!Type:Bank"};
            }
            file.insert(file.end(), lines.begin(), lines.end());
            current = account;
            first = false;
        }
        TQIFParser::TransactionToQIF(*T, lines, options.NumberFormat, options.SharesFormat,
                                     options.AlwaysMarkCleared, options.Target);
        file.insert(file.end(), lines.begin(), lines.end());
    }
    return file;
}

// Everything the reader delivered from written lines, items and memorized ones in order.
struct TQIFReadBack {
    std::vector<std::unique_ptr<TParsedTransaction>> Items;
    int32_t Count = 0;
};

inline TQIFReadBack ReadBackQIF(const TStrings& lines, const std::string& dateOrder) {
    TQIFReadBack result;
    const TLoadCallback load = [](int32_t, int32_t) { return true; };
    const TImportItemCallback item = [&](std::unique_ptr<TParsedTransaction> T) {
        result.Items.push_back(std::move(T));
    };
    const TImportResetCallback reset = [&]() { result.Items.clear(); };
    result.Count = TQIFParser::ParseStrings(lines, "/tmp/roundtrip.qif", load, item, {}, item,
                                            reset, dateOrder, "");
    return result;
}

namespace qif_round_trip {

inline std::string TrimEnd(std::string_view s) {
    size_t end = s.size();
    while (end > 0 && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
    return std::string(s.substr(0, end));
}

// As the reader gets a written value back: line breaks became spaces, and the line's end is
// trimmed.
inline std::string AsReadBack(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return TrimEnd(out);
}

inline std::string Describe(double value) {
    std::ostringstream os;
    os.precision(17);
    os << value;
    return os.str();
}

// The amount reader takes nothing above 999999999999.99, so a larger amount (which some
// amount texts still convert to) is written as it is but cannot come back.
inline bool SameCents(double expected, double actual) {
    if (std::fabs(expected) > 999999999999.99) return true;
    return std::fabs(expected - actual) <= 0.005 + 1e-9 * std::fabs(expected);
}

inline bool SameDay(TDate a, TDate b) {
    int32_t ya = 0, ma = 0, da = 0, yb = 0, mb = 0, db = 0;
    DecodeDate(a, ya, ma, da);
    DecodeDate(b, yb, mb, db);
    return ya == yb && ma == mb && da == db;
}

// The category the "L" line carries: the transfer's counter-account from the payee, or the
// category (the first split part's when the transaction has none) without "," and ".".
inline std::string ExpectedCategory(const TParsedTransaction& T, std::string_view payee) {
    if (AsciiUpper(T.RawCategory()) == "TRANSFER") {
        const std::string upper = AsciiUpper(payee);
        for (const std::string_view phrase : {"TRANSFER FROM ", "TRANSFER TO "}) {
            const size_t at = upper.find(phrase);
            if (at != std::string::npos) return std::string(payee.substr(at + phrase.size()));
        }
        return {};
    }
    std::string category = T.RawCategory();
    const TSplitList& split = T.GetSplit();
    if (category.empty() && !split.empty()) category = split[0]->RawCategory();
    category = LeftChars(category, TQIFParser::LimitCategory ? 32 : 255);
    std::string kept;
    for (const char c : category) {
        if (c != ',' && c != '.') kept.push_back(c);
    }
    return kept;
}

}  // namespace qif_round_trip

// Compares what was written (source, after the writer ran over it) with what the reader made
// of it: count, dates to the day, amounts to the cent (a buy's as its absolute value), payees
// after Cleanup and the cut, check numbers (the investment action in an investment account),
// categories and split amounts. Returns "" when they agree.
inline std::string CompareQIFRoundTrip(const std::vector<TParsedTransaction*>& source,
                                       const TQIFReadBack& back) {
    using namespace qif_round_trip;
    if (back.Items.size() != source.size() || back.Count != static_cast<int32_t>(source.size())) {
        return "wrote " + std::to_string(source.size()) + " records, read back " +
               std::to_string(back.Items.size()) + " (count " + std::to_string(back.Count) + ")";
    }
    const int32_t textLimit = TQIFParser::LimitMemo ? 64 : 255;
    for (size_t i = 0; i < source.size(); ++i) {
        const TParsedTransaction& T = *source[i];
        const TParsedTransaction& R = *back.Items[i];
        const std::string where = "record " + std::to_string(i + 1) + ": ";
        if (!SameDay(T.Date(), R.Date())) {
            return where + "date " + Describe(T.Date()) + " read back as " + Describe(R.Date());
        }
        std::string action = TQIFParser::GetInvestmentAction(T.InvestmentAction());
        const bool trade = !T.SecurityName().empty() && T.Quantity() != 0;
        const double amount = trade && action == "BUY" ? std::fabs(T.GetAmount()) : T.GetAmount();
        if (!SameCents(amount, R.GetAmount())) {
            return where + "amount " + Describe(amount) + " read back as " +
                   Describe(R.GetAmount());
        }
        const std::string payee = TQIFParser::Cleanup(LeftChars(T.Payee(), textLimit));
        if (AsReadBack(payee) != R.Payee()) {
            return where + "payee [" + payee + "] read back as [" + R.Payee() + "]";
        }
        // The last "N" line wins: the check number unless it is a trade, then the investment
        // action of an investment record or a reminder.
        std::string number;
        std::string checkNum = T.CheckNum();
        if (checkNum.empty() && TQIFParser::PassTransactionID) checkNum = T.Reference();
        if (!trade && !checkNum.empty()) number = checkNum;
        if (!TrimView(T.SecurityName()).empty()) {
            if (action == "BUY" && AsciiUpper(T.Memo()) == "CHANGE IN MARKET VALUE") {
                action = "ReinvDiv";
            } else if (action == "INTEREST INCOME") {
                action = "INTINC";
            }
            if (!action.empty()) number = action;
        } else if (action == "REMINDER") {
            number = action;
        }
        const std::string& readNumber = R.AccountType() == 4 ? R.InvestmentAction() : R.CheckNum();
        if (AsReadBack(number) != readNumber) {
            return where + "check number [" + number + "] read back as [" + readNumber + "]";
        }
        const std::string category = AsReadBack(ExpectedCategory(T, payee));
        if (category != R.RawCategory()) {
            return where + "category [" + category + "] read back as [" + R.RawCategory() + "]";
        }
        const TSplitList& split = T.GetSplit();
        size_t nonZero = 0;
        for (const TParsedTransaction* part : split) {
            if (part->GetSplitAmount() != 0) ++nonZero;
        }
        const size_t parts = nonZero > 1 ? split.size() : 0;
        if (R.GetSplit().size() != parts) {
            return where + std::to_string(parts) + " split parts read back as " +
                   std::to_string(R.GetSplit().size());
        }
        for (size_t p = 0; p < parts; ++p) {
            if (!SameCents(split[p]->GetSplitAmount(), R.GetSplit()[p]->GetSplitAmount())) {
                return where + "split part " + std::to_string(p + 1) + " amount " +
                       Describe(split[p]->GetSplitAmount()) + " read back as " +
                       Describe(R.GetSplit()[p]->GetSplitAmount());
            }
        }
    }
    return {};
}
