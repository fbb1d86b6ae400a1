#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"

// Writes transactions, in list order, as one OFX message set through the writer of TOFXParser:
// the set opens at the first transaction written, a statement opens and closes at every change
// of account (so one account's transactions that are not adjacent give several statements),
// and an investment set is followed by its security list. Writes neither the header block
// nor "</OFX>": a document is AddOFXHeader, one call per message set, AddOFXFooter.
//
// Only accounts whose type code is in ATypes are written; pass the codes of one message set
// (2, or 4, or bank codes). Every account met is first given its mapping targets for good
// (TargetAccountRawType as its type, TargetAccountID as its id), also when none of its
// transactions is then written. Transactions with neither money in nor money out, and those
// without account, are skipped and not counted. TransactionCounter counts the transactions
// of the chosen types across the calls of one document; when TransactionLimit is above 0 and
// the count passes it, writing stops and the counter ends one above the limit.
// Of an investment account (effective type code 4), buys and sells (TOFXParser::
// IsInvestmentTrade) are written as such, each security once in the list that follows the
// set, under the id TOFXParser::DocumentSecurity gives; every other row with money (dividends,
// interest, fees, transfers of cash) is written as a cash movement after the statement's buys
// and sells, and adds no security. Other accounts' transactions are bank or card transactions.
void PrepareOFXAccountType(TStrings& OFXLines,
                           std::span<const std::unique_ptr<TParsedTransaction>> transactions,
                           std::vector<TAccountTypeCode> ATypes, int32_t TransactionLimit,
                           int32_t& TransactionCounter);
