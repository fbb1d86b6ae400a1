#pragma once

// Shared set-up of the window tests: a temporary home and data folder (so no test touches the
// real user's files), dialogs that answer Cancel unless a test answers them, and a main().

#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdlib>

#include "app/Application.h"
#include "app/DialogSeam.h"
#include "app/settings_helper.h"

// Points HOME and the XDG folders into a temporary folder for the life of the object.
class TTestHome final {
public:
    TTestHome() {
        const QString root = FDir.path();
        qputenv("HOME", root.toUtf8());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/.cache")).toUtf8());
        ResetDataFolder();
    }
    QString Home() const { return FDir.path(); }
    static QString DataFolder() { return qEnvironmentVariable("XDG_DATA_HOME"); }
    // Drops the settings store and empties the data folder, as on a first start.
    static void ResetDataFolder() {
        FinalizeSettingsHelper();
        QDir(DataFolder()).removeRecursively();
        QDir().mkpath(DataFolder());
    }

private:
    QTemporaryDir FDir;
};

// The folder where tests write their statement files.
inline QString StatementsFolder() {
    return TTestHome::DataFolder() + QStringLiteral("/statements");
}

// Writes a statement file into StatementsFolder() and returns its full name.
inline QString WriteStatementFile(const QString& name, const QByteArray& data) {
    QDir().mkpath(StatementsFolder());
    const QString fileName = StatementsFolder() + QLatin1Char('/') + name;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(fileName));
    file.write(data);
    return fileName;
}

// Answers the open dialog with files, as the person would choose them; cancels a save dialog.
inline TDialogs::TFileDialogAnswer Choose(const QStringList& files) {
    return [files](TFileDialogKind kind, TFileDialog& dialog) {
        if (kind != TFileDialogKind::Open) return false;
        dialog.Files = files;
        return true;
    };
}

// Runs the event loop for a while, so that idle events happen as in the running program.
inline void RunEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Messages, exception reports and dialogs seen while the guard lives; dialogs are cancelled
// unless Answer is set.
class TRecordedDialogs final {
public:
    TRecordedDialogs()
        : FGuard(
              [this](TFileDialogKind kind, TFileDialog& dialog) {
                  Dialogs.append(kind == TFileDialogKind::Open ? QStringLiteral("open")
                                                               : QStringLiteral("save"));
                  return Answer ? Answer(kind, dialog) : false;
              },
              [this](const QString& text) { Messages.append(text); },
              [this](const QString& text) { Exceptions.append(text); }) {}

    TDialogs::TFileDialogAnswer Answer;
    QStringList Dialogs;
    QStringList Messages;
    QStringList Exceptions;

private:
    TDialogAnswerGuard FGuard;
};

#define TARNWICK_APP_TEST_MAIN(TestClass)                                                 \
    int main(int argc, char** argv) {                                                     \
        TTestHome home;                                                                   \
        /* No test may ever wait for a person: unanswered dialogs are cancelled. */       \
        TDialogAnswerGuard cancelAll([](TFileDialogKind, TFileDialog&) { return false; }, \
                                     [](const QString&) {}, [](const QString&) {});       \
        int result = 0;                                                                   \
        {                                                                                 \
            TApplication app(argc, argv);                                                 \
            TestClass test;                                                               \
            result = QTest::qExec(&test, argc, argv);                                     \
        }                                                                                 \
        FinalizeSettingsHelper();                                                         \
        return result;                                                                    \
    }
