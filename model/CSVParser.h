/*
 * A plain aggregate of column and option settings with no methods and no invariants of its own.
 * Every string starts empty, both flags start false, the separator starts as the NUL character and
 * the start line starts at 0, so a default-constructed value names no columns.
 */
#pragma once

#include <cstdint>
#include <string>

// How the columns of a delimited text file map to transaction fields. The window keeps one;
// nothing reads it yet.
struct TCSVConfig {
    // Text values are stored exactly as assigned; the struct applies no check, trimming or case
    // change.
    std::string CDateFormat;
    std::string DateField;
    std::string MemoField;
    std::string CheckField;
    std::string AmountField;
    std::string AmountInField;
    std::string AmountOutField;
    std::string PayeeField;
    std::string ReferenceField;
    std::string AccountField;
    std::string AccountIDField;
    std::string AccountTypeField;
    std::string AddressField;
    std::string CategoryField;
    std::string TagField;
    std::string ClassField;
    std::string IIFTypeField;
    std::string Memo2Field;
    std::string ClearedField;
    std::string ReimbursedField;
    std::string InvestmentActionField;
    std::string SecurityNameField;
    std::string PriceField;
    std::string QuantityField;
    std::string CommissionField;
    std::string AmountTransferredField;
    std::string CurrencyField;
    std::string BankIDField;
    std::string ColumnTypeField;
    bool CHasHeader = false;
    // The default is the NUL character, so a fresh value holds no usable separator character.
    char CFieldSeparator = '\0';
    // A signed count that starts at 0; nothing here keeps it non-negative.
    int32_t StartLine = 0;
    bool ReadyWithoutReview = false;
    std::string Split1Field;
    std::string Split2Field;
    std::string Split3Field;
    std::string Split4Field;
    std::string BalanceField;
    std::string NameField;
    std::string NameTypeField;
    std::string EntryField;
    std::string AdjustmentField;
    std::string BillableField;
    std::string DescriptionField;
    std::string NotesField;
    std::string OutputAccountQIFType;
    std::string OutputAccountOFXType;
    std::string OutputAccountName;
    std::string OutputAccountID;
    std::string ParentAccountNameField;
    std::string ParentAccountIDField;
    std::string ParentAccountTypeField;
    std::string ParentClassField;
};
