#pragma once

#include <QApplication>

#include <exception>
#include <utility>

// The application object: an exception that escapes an event handler is shown as the error
// report (a message box with its text) and the program keeps running.
class TApplication final : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Shows the error report for an exception caught outside an event.
    static void ReportException(std::exception_ptr error);
};

// Wraps a handler so that an exception it raises is shown as the application's error report
// right where the toolkit called it, instead of unwinding through the toolkit's own frames.
template <class THandler>
auto ReportingErrors(THandler handler) {
    return [handler = std::move(handler)]() {
        try {
            handler();
        } catch (...) {
            TApplication::ReportException(std::current_exception());
        }
    };
}
