#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QPlainTextEdit;

// "发布会议公告": the text a host publishes as the room's bulletin (at most 619 characters).
class CBulletinPublishDlg : public QDialog {
public:
    static constexpr int kMaxText = 619;

    CBulletinPublishDlg(std::uint32_t roomId, QWidget* parent = nullptr);

    // The text (GBK) after OK.
    const std::string& Text() const { return m_text; }
    QPlainTextEdit* TextEdit() const { return m_edit; }

private:
    void OnPublish();
    void KeepWithinLimit();

    QPlainTextEdit* m_edit = nullptr;
    std::uint32_t m_roomId = 0;
    std::string m_text;
};
