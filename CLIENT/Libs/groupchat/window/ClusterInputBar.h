#pragma once

#include "GroupStore.h"
#include "VorparaApi.h"

#include <QTextCharFormat>
#include <QWidget>

#include <string>
#include <vector>

class ClusterChatDlg;

// The toolbar above a group chat window's input box: the chat font, emoticons, quick replies, screen
// capture and picture insertion.
class CClusterInputBar : public QWidget {
    Q_OBJECT

public:
    enum ButtonId : int { kFont = 5020, kEmoticon = 5021, kQuickReply = 5022, kCapture = 5095, kPicture = 5096 };
    static constexpr int kFirstReplyCommand = 1343;
    static constexpr int kMaxReplies = 16;
    // Bytes of a reply slot and of a font face, the terminator included.
    static constexpr std::size_t kReplySize = 121;
    static constexpr std::size_t kFaceSize = 32;

    explicit CClusterInputBar(ClusterChatDlg& window);

    const QTextCharFormat& ChatFormat() const { return m_format; }
    QWidget* ButtonOf(int id) const;
    void LoadChatFont();
    void LoadCustomReplies();
    // The replies in menu order (GBK), built-in first.
    std::vector<std::string> Replies() const;
    // What the menu shows for a reply (GBK): cut after 20 bytes, whole characters, then "...".
    static std::string MenuText(const std::string& reply);
    void OnFont();
    // The personal settings library's picker beside the button; off, and logged, without the library.
    void OnEmoticon();
    // A picker in place of the library's (tests).
    void SetFacePicker(PFN_PickFace pick) { m_pickFace = pick; }
    void OnQuickReply();
    void OnQuickReplyCommand(int id);
    void OnScreenCapture();
    void OnInsertPicture();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyFont(const GroupStore::ChatFont& font);
    // Puts the picture file into the input box when the box has room and the file is not too big.
    void InsertPictureChecked(const std::string& path);

    ClusterChatDlg& m_window;
    QTextCharFormat m_format;
    std::vector<std::string> m_builtIn;
    std::vector<std::string> m_custom;
    PFN_PickFace m_pickFace = nullptr;
};
