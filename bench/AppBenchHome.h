// The window's benchmarks run offscreen with a home of their own, so that no settings file of
// the person running them is read or written.
#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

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
