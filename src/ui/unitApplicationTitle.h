// The program's title and the conversion of engine texts for the windows.
#pragma once

#include <QString>

#include <string>

//! The application title: window captions and message boxes.
inline const QString& ApplicationTitle() {
    static const QString Title = QStringLiteral("Korvane - Validating Brelm and Mondrel data");
    return Title;
}

//! A text of the data or of the repository (Windows-1252 bytes) for a window.
QString DataText(const std::string& Bytes);
//! A window's text back in Windows-1252 bytes for the engine.
std::string DataBytes(const QString& Text);
//! A message of the engine (an exception's text): UTF-8 when it is valid UTF-8 (file names), else
//! Windows-1252 (texts of the data).
QString MessageText(const std::string& Bytes);
//! A file name of the engine for a window.
QString FileNameText(const std::string& Name);
//! A file name of a window for the engine.
std::string FileNameBytes(const QString& Name);
