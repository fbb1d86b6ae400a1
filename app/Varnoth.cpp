#include "DateHelper.h"
#include "DialogSeam.h"
#include "fm_form_main.h"
#include "settings_helper.h"
#include "utils_fm.h"

#include <QLocale>

int main(int argc, char** argv) {
    // The core's number and date text follow the user's locale from the first conversion on.
    LoadFormatSettingsFromLocale(QLocale::system());
    DateHelperInitialize();

    int result = 0;
    {
        TApplication app(argc, argv);
        TApplication::setApplicationName(QString::fromLatin1(ProductName));
        TfmMain fmMain;
        fmMain.show();
        result = TApplication::exec();
    }

    // End steps, last started first.
    FinalizeSettingsHelper();
    DateHelperFinalize();
    return result;
}
