#pragma once

// A fresh program home with the per-user store open and the head folders made, for the portrait tests.

#include "TestSupport.h"
#include "Vormmng.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace portraittest {

class PortraitHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VormmngStartup();
        VormmngSetRootFolder((home.path() + "/Users/").toUtf8().constData());
        for (const char* folder : {"UserHead", "Users/10001/UserHead/UserImage", "Users/20002/UserHead/UserImage"})
            ASSERT_TRUE(QDir().mkpath(home.file(QString::fromLatin1(folder))));
    }
    void TearDown() override
    {
        VormmngShutdown();
        VormmngFinish();
    }

    void Write(const QString& relative, const QByteArray& bytes)
    {
        QFile file(home.file(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Qt writes no GIF; the readers go by the content, not the name.
    void WritePicture(const QString& relative, Qt::GlobalColor colour = Qt::gray, QSize size = QSize(4, 4))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(home.file(relative), "PNG"));
    }
    QByteArray Read(const QString& relative) const
    {
        QFile file(home.file(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    vortest::TempHome home;
};

} // namespace portraittest
