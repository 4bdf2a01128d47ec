#pragma once

#include "GifWriter.h"

#include <QFile>
#include <QRgb>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace picturetest {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGreen = 0xFF00FF00;

// Pictures written into a temporary folder for one test.
class PictureFiles {
public:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    // A GIF whose frames are solid red, blue, green, ... with the given delays in hundredths.
    QString Gif(const QString& name, const std::vector<int>& delays, int width = 8, int height = 8)
    {
        std::vector<vortest::GifFrame> frames;
        for (std::size_t i = 0; i < delays.size(); ++i)
            frames.push_back(vortest::SolidGifFrame(width, height, static_cast<std::uint8_t>(1 + i % 3), delays[i]));
        return Write(name, vortest::MakeGif(width, height, { 0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00 }, frames));
    }

    QString Missing(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace picturetest
