#include "formats/OFXExport.h"

#include <algorithm>
#include <string>
#include <utility>

#include "formats/OFXParser.h"

namespace {

constexpr TAccountTypeCode kInvestment = 4;

// The account mapping chosen in the window, copied into the account itself.
void ApplyAccountMapping(TParsedAccount& A) {
    if (!A.TargetAccountRawType().empty())
        A.AccountType() = TParsedAccount::GetAccountType(A.TargetAccountRawType());
    if (!A.TargetAccountID().empty()) A.AccountID() = A.TargetAccountID();
}

}  // namespace

void PrepareOFXAccountType(TStrings& OFXLines,
                           std::span<const std::unique_ptr<TParsedTransaction>> transactions,
                           std::vector<TAccountTypeCode> ATypes, int32_t TransactionLimit,
                           int32_t& TransactionCounter) {
    TSecurityList securities;
    TParsedAccount* current = nullptr;
    bool statementOpen = false;
    bool setWritten = false;
    // Mapping and type belong to the account: worked out when the account changes, not per
    // transaction (an account's transactions mostly come in a run).
    TParsedAccount* seen = nullptr;
    bool investment = false;
    // The cash movements of the open investment statement: OFX lists them after its buys and
    // sells.
    std::vector<const TParsedTransaction*> cash;
    const auto closeStatement = [&] {
        for (const TParsedTransaction* T : cash)
            TOFXParser::AddInvestmentBankTransaction(OFXLines, *T);
        cash.clear();
        TOFXParser::AddAccountFooter(OFXLines, *current);
    };

    for (const auto& T : transactions) {
        if (T->AmountIn() == 0 && T->AmountOut() == 0) continue;
        TParsedAccount* A = T->Account();
        if (!A) continue;  // the readers deliver none; there is no statement to put it in
        if (A != seen) {
            ApplyAccountMapping(*A);
            // The writer's own reading of the type: an account of code 0 written as an
            // investment account (by the default account type) gets buys, sells and a
            // security list.
            investment = TOFXParser::EffectiveAccountType(*A) == kInvestment;
            seen = A;
        }
        if (std::find(ATypes.begin(), ATypes.end(), A->AccountType()) == ATypes.end()) continue;
        ++TransactionCounter;
        if (TransactionLimit > 0 && TransactionCounter > TransactionLimit) break;
        if (!setWritten) {
            TOFXParser::AddAccountTypeHeader(OFXLines, *A);
            setWritten = true;
        }
        if (A != current) {
            if (statementOpen) closeStatement();
            current = A;
            TOFXParser::AddAccountHeader(OFXLines, *A);
            statementOpen = true;
        }
        if (!investment) {
            TOFXParser::AddTransaction(OFXLines, *T);
            continue;
        }
        const TOFXParser::TTradeKind kind = TOFXParser::TradeKind(*T);
        if (kind == TOFXParser::TTradeKind::None) {
            // A dividend, interest, a fee or a transfer of cash: no security of its own.
            cash.push_back(T.get());
            continue;
        }
        TSecurity security = TOFXParser::DocumentSecurity(*T);
        TOFXParser::AddInvestmentTransaction(OFXLines, *T, kind, security);
        // The key is put together only for a security the list does not hold yet.
        if (!securities.Find(security.TypeID, security.ID)) {
            const std::string key = security.TypeID + ":" + security.ID;
            securities.Add(key, std::make_unique<TSecurity>(std::move(security)));
        }
    }

    if (statementOpen) closeStatement();
    if (setWritten) {
        TOFXParser::AddAccountTypeFooter(OFXLines, *current);
        if (TOFXParser::EffectiveAccountType(*current) == kInvestment)
            TOFXParser::OFXSecurities(OFXLines, securities);
    }
}
