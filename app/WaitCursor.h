#pragma once

#include <QCursor>
#include <QGuiApplication>

// Shows the wait cursor while the program works without returning to its event loop (a long load,
// the preparation of a report), and restores the cursor that was there before when it goes out of
// scope, an exception included. Guards nest. Without an application object it does nothing.
class TWaitCursor final {
public:
    TWaitCursor() : FActive(qGuiApp != nullptr) {
        if (FActive) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~TWaitCursor() {
        if (FActive) QGuiApplication::restoreOverrideCursor();
    }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    bool FActive;
};
