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

// The core's file-name rule for Qt's text: the name after the last "/" (or "\").
inline QString ExtractFileName(const QString& fileName) {
    return ToQString(ExtractFileName(std::string_view(ToStdString(fileName))));
}
