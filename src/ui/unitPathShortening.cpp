/*
 * Builds ever shorter forms of a slash-separated path by replacing leading folders with ".../". It
 * then picks the first form whose pixel width fits.
 */
#include "ui/unitPathShortening.h"

QStringList ShortenedPathForms(const QString& Path) {
    QStringList Forms{Path};
    const bool Rooted = Path.startsWith(QLatin1Char('/'));
    // Empty parts are skipped, so "/a//b" splits into a and b. A path with fewer than two parts
    // has only its own form.
    const QStringList Parts = Path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (Parts.size() < 2)
        return Forms;
    const QString Root = Rooted ? QStringLiteral("/") : QString();
    for (qsizetype Dropped = 1; Dropped < Parts.size(); ++Dropped)
        Forms << Root + QStringLiteral(".../") + Parts.mid(Dropped).join(QLatin1Char('/'));
    if (Rooted)
        Forms << QStringLiteral(".../") + Parts.last();
    Forms << Parts.last();
    Forms.removeDuplicates();
    return Forms;
}

QString ShortenPath(const QString& Path, const QFontMetrics& Metrics, int Width) {
    const QStringList Forms = ShortenedPathForms(Path);
    for (const QString& Form : Forms)
        if (Metrics.horizontalAdvance(Form) <= Width)
            return Form;
    // When no form fits, the bare file name is returned even if it is wider than Width.
    return Forms.last();
}
