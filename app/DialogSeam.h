#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// An open or save dialog as the window configures it; a run fills in the choice.
struct TFileDialog {
    QString Title;
    // Pairs of description and patterns, all separated by "|": "(Bank files)|*.qfx;*.qbo|...".
    QString Filter;
    int FilterIndex = 0;
    QString InitialDir;
    // Before a run the proposed name; after a confirmed run the full name of the first choice.
    QString FileName;
    // After a confirmed run every chosen file, in the order the dialog lists them.
    QStringList Files;
    bool AllowMultiSelect = false;
    bool OverwritePrompt = false;
};

enum class TFileDialogKind { Open, Save };

// Every dialog and message box of the program passes through here, so tests can answer them;
// without an answer installed the real, modal ones are shown.
class TDialogs final {
public:
    TDialogs() = delete;
    // Returns true when the user confirmed; dialog.FileName and dialog.Files then hold the choice.
    using TFileDialogAnswer = std::function<bool(TFileDialogKind kind, TFileDialog& dialog)>;
    using TMessageAnswer = std::function<void(const QString& text)>;

    // Runs the dialog; on confirmation sets FileName (first choice) and Files. A confirmed
    // dialog returns once the window beneath has repainted what the dialog covered (or after a
    // short wait), so that a long task started next does not keep the dialog's image on screen.
    static bool Execute(TFileDialogKind kind, TFileDialog& dialog, QWidget* parent);
    // A plain message box with an OK button. It and the exception report show the ordinary
    // cursor, also over a busy program.
    static void ShowMessage(const QString& text, QWidget* parent = nullptr);
    // The application's report of an exception that reached the event loop.
    static void ShowException(const QString& text);

    static void SetFileDialogAnswer(TFileDialogAnswer answer);
    static void SetMessageAnswer(TMessageAnswer answer);
    static void SetExceptionAnswer(TMessageAnswer answer);
    static const TFileDialogAnswer& FileDialogAnswer();
    static const TMessageAnswer& MessageAnswer();
    static const TMessageAnswer& ExceptionAnswer();
};

// Installs answers for the lifetime of the guard and restores the previous ones after it.
class TDialogAnswerGuard final {
public:
    TDialogAnswerGuard(TDialogs::TFileDialogAnswer fileDialog, TDialogs::TMessageAnswer message,
                       TDialogs::TMessageAnswer exception);
    TDialogAnswerGuard(const TDialogAnswerGuard&) = delete;
    TDialogAnswerGuard& operator=(const TDialogAnswerGuard&) = delete;
    ~TDialogAnswerGuard();

private:
    TDialogs::TFileDialogAnswer FSavedFileDialog;
    TDialogs::TMessageAnswer FSavedMessage;
    TDialogs::TMessageAnswer FSavedException;
};

// Converts a "description|patterns|..." filter to the name filters of Qt's file dialog.
// "*.*" means every file, as it does on the desktops the filter was written for.
QStringList DialogNameFilters(const QString& filter);
