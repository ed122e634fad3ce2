/*
 * Converts the engine's byte strings to and from QString: data texts as Windows-1252, file names
 * through Qt's local file-name encoding, and messages as UTF-8 when they decode cleanly.
 */
#include "ui/unitApplicationTitle.h"

#include "foundation/unitTextCodec.h"

#include <QFile>
#include <QStringDecoder>

QString DataText(const std::string& Bytes) {
    return QString::fromStdString(Win1252ToUtf8(Bytes));
}

std::string DataBytes(const QString& Text) {
    return Utf8ToWin1252(Text.toStdString());
}

QString MessageText(const std::string& Bytes) {
    // A stateless decoder flags any invalid UTF-8 sequence. Then the same bytes are read as
    // Windows-1252, so a lone byte like 0xE9 still shows.
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString Text = Decoder(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
    if (!Decoder.hasError())
        return Text;
    return DataText(Bytes);
}

QString FileNameText(const std::string& Name) {
    return QFile::decodeName(QByteArray(Name.data(), static_cast<qsizetype>(Name.size())));
}

std::string FileNameBytes(const QString& Name) {
    return QFile::encodeName(Name).toStdString();
}
