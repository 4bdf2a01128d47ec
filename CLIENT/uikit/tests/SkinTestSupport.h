#pragma once

#include "WindowReceiver.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;

#include <vector>

namespace uikittest {

// Copies the skin pictures drawn by the build into a temporary program folder; false when none was copied.
bool CopyGeneratedSkins(const QString& home);

// Saves the picture as a BMP file, making its folder first; false when it cannot be written.
bool WriteBmp(const QString& path, const QImage& image);

// A picture of one colour.
QImage Solid(int width, int height, const QColor& colour);

// A 16 or 24 pixel icon drawn in code: a rounded square with a light mark.
QPixmap DrawnIcon(int size, const QColor& colour);

// Makes the font file named by VOR_SCREENSHOT_FONT, at 12 pixels, the application's font, so that screenshots
// for the documentation show the Chinese texts; false when none is named or it cannot be read.
bool UseScreenshotFont();

// A window that shows controls side by side for a screenshot, on the program's light background.
class Gallery : public QWidget {
public:
    Gallery(int width, int height);
    QLabel* Title(const QString& text, int x, int y);
};

// A window in the table of live windows that records every message it receives.
class RecordingOwner : public IWindowReceiver {
public:
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        received.push_back({msg, wParam, lParam});
        return 0;
    }

    std::vector<Message> received;
};

} // namespace uikittest
