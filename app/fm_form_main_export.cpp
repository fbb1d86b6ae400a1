// The main window's conversion side: the Save command, the lists and texts built from the grid's
// columns, the account mapping and the OFX export.
#include "fm_form_main.h"

#include "ui_fm_form_main.h"

#include "utils_fm.h"

void TfmMain::btSaveClick() {
    const QString lastFile = ui->edFileName->text();
    SaveDialog1.InitialDir = ExtractFilePath(lastFile);
    SaveDialog1.FileName = ChangeFileExt(ExtractFileName(lastFile), QStringLiteral(".PDF"));
    // Whatever the answer, nothing is written: the dialog only remembers the name.
    (void)TDialogs::Execute(TFileDialogKind::Save, SaveDialog1, this);
}

std::vector<TParsedTransaction*> TfmMain::PrepareTransactionList(int limit) const {
    std::vector<TParsedTransaction*> list;
    for (const auto& T : transactions) {
        if (limit > 0 && static_cast<int>(list.size()) >= limit)
            break;
        list.push_back(T.get());
    }
    return list;
}
