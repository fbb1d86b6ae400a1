#include <QtTest>

#include "fm_form_main.h"

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void captionNamesProductAndVersion() {
        TfmMain window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarnwick (3.0.0.1)"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
