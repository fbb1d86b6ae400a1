#include "app/DialogSeam.h"

#include "app/WaitCursor.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMargins>
#include <QMessageBox>
#include <QRect>
#include <QTimer>
#include <QWindow>

namespace {

struct TAnswers {
    TDialogs::TFileDialogAnswer FileDialog;
    TDialogs::TMessageAnswer Message;
    TDialogs::TMessageAnswer Exception;
};

TAnswers& Answers() {
    static TAnswers answers;
    return answers;
}

}  // namespace

QStringList DialogNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        result.append(parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')'));
    }
    return result;
}

namespace {

// A box that waits for the person shows the ordinary cursor, also while the program is busy
// behind it (a file that cannot be loaded is reported in the middle of a load).
TOverrideCursor PersonsCursor() {
    return TOverrideCursor(Qt::ArrowCursor, QGuiApplication::overrideCursor() != nullptr);
}

// Without a compositor (X11), the pixels of a closed dialog stay on the window beneath until
// the window manager has taken the dialog off the screen and that window has repainted what it
// uncovered, which it does from its event loop. A long task started right after the dialog
// would keep them on screen for its whole length, so wait, briefly, for that repaint. Other
// platforms compose their windows and have nothing to wait for. A dialog that last stood clear
// of the window (dialogFrame; null when unknown) left nothing on it to repaint.
void AwaitRepaintBeneath(QWidget* parent, const QRect& dialogFrame) {
    if (!parent || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    QWindow* window = parent->window()->windowHandle();
    if (!window || !window->isExposed()) return;
    // Widened, as Qt may not yet know the window manager's frame of either window.
    constexpr int kFrameMargin = 40;
    if (!dialogFrame.isNull() &&
        !dialogFrame.marginsAdded(QMargins(kFrameMargin, kFrameMargin, kFrameMargin, kFrameMargin))
             .intersects(parent->window()->frameGeometry()))
        return;
    struct TExposeWatch final : QObject {
        QEventLoop Loop;
        bool eventFilter(QObject*, QEvent* event) override {
            // The window repaints the uncovered part while it handles this event.
            if (event->type() == QEvent::Expose) Loop.quit();
            return false;
        }
    } watch;
    constexpr int kLongestWaitMs = 300;
    QTimer::singleShot(kLongestWaitMs, &watch.Loop, &QEventLoop::quit);
    window->installEventFilter(&watch);
    watch.Loop.exec(QEventLoop::ExcludeUserInputEvents);
    window->removeEventFilter(&watch);
}

// Runs the toolkit's dialog; true when the person confirmed. shownAt: where the dialog last
// stood on screen, left null when a platform's own dialog was shown in its place.
bool RunFileDialog(TFileDialogKind kind, TFileDialog& dialog, QWidget* parent, QRect& shownAt) {
    QFileDialog box(parent, dialog.Title);
    const QStringList filters = DialogNameFilters(dialog.Filter);
    box.setNameFilters(filters);
    if (dialog.FilterIndex >= 0 && dialog.FilterIndex < filters.size())
        box.selectNameFilter(filters[dialog.FilterIndex]);
    if (!dialog.InitialDir.isEmpty()) box.setDirectory(dialog.InitialDir);
    if (!dialog.FileName.isEmpty()) box.selectFile(dialog.FileName);
    if (kind == TFileDialogKind::Open) {
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode(dialog.AllowMultiSelect ? QFileDialog::ExistingFiles
                                                : QFileDialog::ExistingFile);
    } else {
        box.setAcceptMode(QFileDialog::AcceptSave);
        box.setFileMode(QFileDialog::AnyFile);
        box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt);
    }
    const int result = box.exec();
    // Qt marks its dialog so while a platform's dialog stands in for it.
    if (!box.testAttribute(Qt::WA_DontShowOnScreen)) shownAt = box.frameGeometry();
    if (result != QDialog::Accepted) return false;
    const QStringList files = box.selectedFiles();
    if (files.isEmpty()) return false;
    dialog.Files = files;
    dialog.FileName = files.first();
    dialog.FilterIndex = static_cast<int>(filters.indexOf(box.selectedNameFilter()));
    return true;
}

}  // namespace

bool TDialogs::Execute(TFileDialogKind kind, TFileDialog& dialog, QWidget* parent) {
    if (const auto& answer = Answers().FileDialog) {
        const bool confirmed = answer(kind, dialog);
        if (confirmed && !dialog.Files.isEmpty()) dialog.FileName = dialog.Files.first();
        return confirmed;
    }
    QRect shownAt;
    const bool confirmed = RunFileDialog(kind, dialog, parent, shownAt);
    // What follows a confirmed choice may keep the program busy (reading, writing).
    if (confirmed) AwaitRepaintBeneath(parent, shownAt);
    return confirmed;
}

void TDialogs::ShowMessage(const QString& text, QWidget* parent) {
    const TOverrideCursor cursor = PersonsCursor();
    if (const auto& answer = Answers().Message) {
        answer(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

void TDialogs::ShowException(const QString& text) {
    const TOverrideCursor cursor = PersonsCursor();
    if (const auto& answer = Answers().Exception) {
        answer(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    box.exec();
}

void TDialogs::SetFileDialogAnswer(TFileDialogAnswer answer) {
    Answers().FileDialog = std::move(answer);
}
void TDialogs::SetMessageAnswer(TMessageAnswer answer) { Answers().Message = std::move(answer); }
void TDialogs::SetExceptionAnswer(TMessageAnswer answer) {
    Answers().Exception = std::move(answer);
}
const TDialogs::TFileDialogAnswer& TDialogs::FileDialogAnswer() { return Answers().FileDialog; }
const TDialogs::TMessageAnswer& TDialogs::MessageAnswer() { return Answers().Message; }
const TDialogs::TMessageAnswer& TDialogs::ExceptionAnswer() { return Answers().Exception; }

TDialogAnswerGuard::TDialogAnswerGuard(TDialogs::TFileDialogAnswer fileDialog,
                                       TDialogs::TMessageAnswer message,
                                       TDialogs::TMessageAnswer exception)
    : FSavedFileDialog(TDialogs::FileDialogAnswer()),
      FSavedMessage(TDialogs::MessageAnswer()),
      FSavedException(TDialogs::ExceptionAnswer()) {
    TDialogs::SetFileDialogAnswer(std::move(fileDialog));
    TDialogs::SetMessageAnswer(std::move(message));
    TDialogs::SetExceptionAnswer(std::move(exception));
}

TDialogAnswerGuard::~TDialogAnswerGuard() {
    TDialogs::SetFileDialogAnswer(std::move(FSavedFileDialog));
    TDialogs::SetMessageAnswer(std::move(FSavedMessage));
    TDialogs::SetExceptionAnswer(std::move(FSavedException));
}
