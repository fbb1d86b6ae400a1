#include "app/DialogSeam.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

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

bool TDialogs::Execute(TFileDialogKind kind, TFileDialog& dialog, QWidget* parent) {
    if (const auto& answer = Answers().FileDialog) {
        const bool confirmed = answer(kind, dialog);
        if (confirmed && !dialog.Files.isEmpty()) dialog.FileName = dialog.Files.first();
        return confirmed;
    }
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
    if (box.exec() != QDialog::Accepted) return false;
    const QStringList files = box.selectedFiles();
    if (files.isEmpty()) return false;
    dialog.Files = files;
    dialog.FileName = files.first();
    dialog.FilterIndex = static_cast<int>(filters.indexOf(box.selectedNameFilter()));
    return true;
}

void TDialogs::ShowMessage(const QString& text, QWidget* parent) {
    if (const auto& answer = Answers().Message) {
        answer(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

void TDialogs::ShowException(const QString& text) {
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
