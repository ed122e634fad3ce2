// Shortening a file name to a width: leading folders give way to ".../" one by one, the root last.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

//! The forms of Path from the longest to the shortest: "/a/b/f.txt", "/.../b/f.txt", "/.../f.txt",
//! ".../f.txt", "f.txt".
QStringList ShortenedPathForms(const QString& Path);
//! The longest form of Path that fits Width pixels in Metrics; the bare file name when none fits.
QString ShortenPath(const QString& Path, const QFontMetrics& Metrics, int Width);
