#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "model/StrUtils.h"

// The one place where the UTF-8 text of the core meets Qt's text.

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string ToStdString(const QString& text) { return text.toStdString(); }

// The core's file-name helpers for Qt's text; folders are separated where the platform
// separates them (StrUtils.h).
inline QString ExtractFilePath(const QString& fileName) {
    return ToQString(ExtractFilePath(std::string_view(ToStdString(fileName))));
}
inline QString ExtractFileName(const QString& fileName) {
    return ToQString(ExtractFileName(std::string_view(ToStdString(fileName))));
}
inline QString ChangeFileExt(const QString& fileName, const QString& ext) {
    return ToQString(ChangeFileExt(ToStdString(fileName), ToStdString(ext)));
}
