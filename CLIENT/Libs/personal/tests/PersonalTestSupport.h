#pragma once

// A fresh program home with one user's folder, pictures written on demand, a clock the tests move, a
// prompter that answers, and a driver for the library's modal windows.

#include "FakeTimerSource.h"
#include "GbkText.h"
#include "GifWriter.h"
#include "ParaExports.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "UserRecord.h"
#include "VorparaApi.h"
#include "WindowTable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace paratest {

// A host window: what the library's windows send it, with a copy of each remark it is handed.
class RecordingHost : public QObject, public IWindowReceiver {
public:
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_PARA_NOTIFY)
            return 0;
        kinds.push_back(wParam);
        if (wParam == PARA_NOTIFY_SAVE_REMARK)
            remarks.push_back(*reinterpret_cast<const ContactRemarkRecord*>(lParam));
        else
            values.push_back(lParam);
        return 0;
    }
    HWND hwnd() const { return m_registration.hwnd(); }

    std::vector<WPARAM> kinds;
    std::vector<LPARAM> values;
    std::vector<ContactRemarkRecord> remarks;

private:
    CWindowRegistration m_registration{*this, *this};
};

constexpr std::uint32_t kUid = 10001;

inline std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A GIF of solid frames in the colours of palette indices 1, 2, 3, ... with the given delays.
inline QByteArray SolidGif(int side, const std::vector<int>& delays)
{
    std::vector<vortest::GifFrame> frames;
    for (std::size_t i = 0; i < delays.size(); ++i)
        frames.push_back(vortest::SolidGifFrame(side, side, static_cast<std::uint8_t>(1 + i % 3), delays[i]));
    return vortest::MakeGif(side, side, {0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00}, frames);
}

inline QByteArray StillPicture(int w, int h, QColor colour, const char* format)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Runs the library's windows against a temporary home; every window is gone again afterwards.
class ParaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(UserPath(""));
    }

    void TearDown() override
    {
        para::CloseAllParaWindows();
        para::DestroySettingsWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QString UserPath(const QString& relative) const
    {
        return m_home.file(QStringLiteral("Users/%1/").arg(kUid) + relative);
    }
    QString ConfigPath() const { return UserPath(QStringLiteral("userconfig.ini")); }
    void WriteConfig(const std::string& text) { WriteBytes(ConfigPath(), QByteArray::fromStdString(text)); }
    std::string Config() const { return ReadBytes(ConfigPath()).toStdString(); }
    // A GBK path of a file in the home.
    std::string HomeFile(const QString& relative) const { return QStringToGbk(m_home.file(relative)); }

    vortest::TempHome m_home;
    CFakeTimerSource m_clock;
    CScriptedPrompter m_prompter;
};

// Acts on a modal window of the library once it is up: polls for a shown top-level widget with the object
// name, runs the action once, and closes any modal window still open after the deadline, so that a test
// that fails never hangs.
class ModalDriver : public QObject {
public:
    ModalDriver(const QString& objectName, std::function<void(QWidget&)> action, int deadlineMs = 10000)
        : m_name(objectName), m_action(std::move(action))
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
        m_poll.start();
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { GiveUp(); });
        m_deadline.start(deadlineMs);
    }

    bool Acted() const { return m_acted; }
    bool GaveUp() const { return m_gaveUp; }

private:
    void Poll()
    {
        if (m_acted)
            return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == m_name && widget->isVisible()) {
                m_acted = true;
                m_poll.stop();
                m_action(*widget);
                return;
            }
        }
    }

    void GiveUp()
    {
        m_gaveUp = true;
        m_poll.stop();
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    }

    QString m_name;
    std::function<void(QWidget&)> m_action;
    QTimer m_poll;
    QTimer m_deadline;
    bool m_acted = false;
    bool m_gaveUp = false;
};

} // namespace paratest
