#pragma once

#include "SideWindowEntry.h"
#include "SkinDialog.h"

#include <cstdint>
#include <string_view>

class CChatRichEd;
class ISideWindows;
class QObject;
class CThemedButton;
class ChatViewFrame;
class QLabel;
class QTextEdit;

// "系统通知": one notice of the server, its content in a read-only chat view (web addresses as links,
// emoticon codes as pictures) and its send time below. Modeless; the main window keeps it in its list of
// message windows under its key, and it leaves that list and deletes itself when it is closed.
class CSystemNoticeDlg : public CSkinDialog {
    Q_OBJECT

public:
    static constexpr int kViewId = 11235;
    static constexpr int kTextLimit = 304;

    explicit CSystemNoticeDlg(QWidget* parent = nullptr);
    ~CSystemNoticeDlg() override;

    void SetSource(ISideWindows* list, QObject* holder);
    bool CreateModeless();
    void SetKey(std::uint32_t key) { m_entry.SetKey(key); }
    std::uint32_t Key() const { return m_entry.Key(); }

    // The notice carried in a message's "timenow" and "content"; false, with the fields left empty, when
    // either is missing.
    bool ShowRecord(const char* message);
    // GBK texts.
    void ShowNotice(const char* timeText, const char* content);

    QString TimeText() const;
    CChatRichEd* View() const;
    CThemedButton* CloseButton() const { return m_closeButton; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void AppendWithLinks(std::string_view content);

    SideWindowEntry m_entry;
    CThemedButton* m_closeButton;
    QTextEdit* m_textControl;
    ChatViewFrame* m_view;
    QLabel* m_timeLabel;
};
