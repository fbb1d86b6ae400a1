// The window's benchmarks run offscreen with a home of their own, so that no settings file of
// the person running them is read or written. Also what they share: showing a window, and the
// generated statements under Qt's file names.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include "bench/GeneratedStatement.h"

class TAppBenchHome {
public:
    TAppBenchHome() {
        qputenv("HOME", FHome.path().toUtf8());
        qputenv("XDG_DATA_HOME", (FHome.path() + QStringLiteral("/share")).toUtf8());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }

private:
    QTemporaryDir FHome;
};

// Shows a window as a person's screen would, and waits until it can be painted.
inline void ShowAndExpose(QWidget& window) {
    window.resize(1280, 800);
    window.show();
    for (int i = 0; i < 1000 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

// GeneratedStatement's file, named as Qt takes it.
inline QString GeneratedStatementFile(const char* name, const char* arguments) {
    return QString::fromStdString(GeneratedStatement(name, arguments));
}
