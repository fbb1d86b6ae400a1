/*
 * Keeps the program running when an event handler throws: notify catches whatever escapes
 * delivery, and ReportException rethrows it to choose the text for the dialogs' exception report.
 */
#include "app/Application.h"

#include "app/DialogSeam.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportException(std::current_exception());
    }
    // Reached only after a caught exception, so that event counts as not handled.
    return false;
}

void TApplication::ReportException(std::exception_ptr error) {
    try {
        // Rethrown only to read its message: a std::exception gives its what() text, anything else
        // a fixed one.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        TDialogs::ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        TDialogs::ShowException(QStringLiteral("Unknown error"));
    }
}
