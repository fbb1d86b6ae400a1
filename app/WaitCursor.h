#pragma once

#include <QCursor>
#include <QGuiApplication>

// Shows shape over the whole application while the guard lives, when active, and restores the
// cursor that was there before when it goes out of scope, an exception included. Guards nest.
class TOverrideCursor {
public:
    TOverrideCursor(Qt::CursorShape shape, bool active) : FActive(active) {
        if (FActive) QGuiApplication::setOverrideCursor(QCursor(shape));
    }
    ~TOverrideCursor() {
        if (FActive) QGuiApplication::restoreOverrideCursor();
    }
    TOverrideCursor(const TOverrideCursor&) = delete;
    TOverrideCursor& operator=(const TOverrideCursor&) = delete;

private:
    bool FActive;
};

// The wait cursor while the program works without returning to its event loop (a long load, the
// preparation of a report). Without an application object it does nothing.
class TWaitCursor final : public TOverrideCursor {
public:
    TWaitCursor() : TOverrideCursor(Qt::WaitCursor, qGuiApp != nullptr) {}
};
