#pragma once

#include "AnimatorFaceModule.h"
#include "GbkText.h"
#include "GifWriter.h"
#include "PictureControlClass.h"
#include "TestSupport.h"
#include "ChatLink.h"
#include "ComRuntime.h"
#include "IAnimatorFace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <string>
#include <vector>

class FakeUrlOpener : public ChatUrlOpener {
public:
    bool OpenUrl(const QString& url) override
    {
        opened << url;
        return true;
    }
    QStringList opened;
};

// A parent window that takes chat links and answers with a fixed value.
class LinkParent : public QWidget, public IWindowReceiver {
public:
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_CHAT_LINK)
            return -1;
        wParams.push_back(wParam);
        tags.emplace_back(reinterpret_cast<const char*>(lParam));
        return answer;
    }
    LRESULT answer = 0;
    std::vector<WPARAM> wParams;
    std::vector<std::string> tags;
};

// A one-frame GIF of one colour at a path of the home; its GBK path.
inline std::string WriteSolidGif(const vortest::TempHome& home, const QString& name, int size, std::uint32_t rgb)
{
    const QString path = home.file(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(vortest::MakeGif(size, size, {0xFFFFFF, rgb, 0x000000, 0x00FF00}, {vortest::SolidGifFrame(size, size, 1, 0)}));
    return QStringToGbk(path);
}

// The built-in emoticon pictures the chat controls load from the home's "face/" folder.
inline void WriteFaces(const vortest::TempHome& home, std::initializer_list<int> indexes, std::uint32_t rgb = 0xFF0000)
{
    for (int index : indexes)
        WriteSolidGif(home, QStringLiteral("face/%1.gif").arg(index), 12, rgb);
}

// A point inside the character at position of a text view, in viewport coordinates.
inline QPoint PointOfCharacter(const QTextEdit& edit, int position)
{
    QTextCursor cursor(edit.document());
    cursor.setPosition(position);
    const QRect left = edit.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = edit.cursorRect(cursor);
    return QPoint((left.x() + right.x()) / 2, left.center().y());
}
