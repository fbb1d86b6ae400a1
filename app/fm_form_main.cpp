#include "fm_form_main.h"

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Tarnwick (3.0.0.1)"));
    resize(1000, 640);
}

TfmMain::~TfmMain() = default;
