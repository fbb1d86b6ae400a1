#include <QApplication>

#include "fm_form_main.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TfmMain window;
    window.show();
    return app.exec();
}
