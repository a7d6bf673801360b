// Text between the program and Qt. The program's bytes are UTF-8 on Linux;
// these are the only conversions, and they live in gui/ alone.
#pragma once

#include <QString>
#include <string>
#include <string_view>

inline QString ToQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

// A caption with the framework's '&' mnemonics as Qt shows them: the same
// marks ("&&" for one '&'), so it passes through unchanged.
inline QString CaptionToQt(std::string_view caption) { return ToQt(caption); }
