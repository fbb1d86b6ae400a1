#include "app/Application.h"
#include "app/DialogSeam.h"
#include "app/fm_form_main.h"
#include "app/settings_helper.h"
#include "app/utils_fm.h"
#include "formats/OFXParser.h"
#include "formats/QIFParser.h"
#include "model/DateHelper.h"
#include "model/ParsedTransaction.h"

#include <QLocale>

int main(int argc, char** argv) {
    // Start-up, in dependency order. The locale comes first: the date unit reads the short date
    // picture when it starts.
    LoadFormatSettingsFromLocale(QLocale::system());
    ParsedTransactionStartup();
    DateHelperInitialize();
    InitializeOFXParser();
    InitializeQIFParser();

    int result = 0;
    {
        TApplication app(argc, argv);
        TApplication::setApplicationName(QString::fromLatin1(ProductName));
        TfmMain fmMain;
        fmMain.show();
        result = TApplication::exec();
    }  // the window, and with it every delivered transaction, is gone before the units end

    // End steps, last started first.
    FinalizeSettingsHelper();
    FinalizeQIFParser();
    FinalizeOFXParser();
    DateHelperFinalize();
    ParsedTransactionShutdown();
    return result;
}
