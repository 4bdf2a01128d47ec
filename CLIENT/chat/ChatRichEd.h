#pragma once

#include <QPointer>
#include <QTextCharFormat>
#include <QTextEdit>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ChatDocumentObjects;
class ChatUrlOpener;
class QMenu;

// A numbered picture in the text.
struct ChatPictureRecord {
    static constexpr std::size_t kPathSize = 264;

    std::int32_t id = 0;
    std::string path; // GBK, shorter than kPathSize
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A live link in the text: an "app:" action tag or a web or mail address.
struct ChatItemRecord {
    std::string target; // GBK
    int start = 0;
    int end = 0;
    bool oneShot = false;
    QColor usedColour;
};

// The rich-text control in which chat text is shown (history view) and typed (input box).
// Texts crossing its interface are GBK; a line break reads back as "\r\n".
class CChatRichEd : public QTextEdit {
    Q_OBJECT

public:
    enum Command {
        kCmdUndo = 101,
        kCmdCut = 102,
        kCmdCopy = 103,
        kCmdPaste = 104,
        kCmdClear = 105,
        kCmdSelectAll = 106,
        kCmdFont = 107,
        kCmdSavePicture = 110,
    };

    static constexpr int kDefaultBudget = 500;
    static constexpr int kFirstPictureId = 50000;
    static constexpr int kDefaultMaxPictures = 3;
    static constexpr int kTrimAbove = 125000;
    static constexpr int kTrimCount = 50000;
    // Texts this long or longer count with their own length when measured.
    static constexpr std::size_t kMeasureLimit = 10241;

    explicit CChatRichEd(QWidget* parent = nullptr);
    ~CChatRichEd() override;

    static QTextCharFormat StandardFormat();
    // The format of link text: the default format in blue (Windows RGB 0xFA0A0A).
    QTextCharFormat LinkFormat() const;

    void SetOwnerUid(std::uint32_t uid) { m_ownerUid = uid; }
    std::uint32_t OwnerUid() const { return m_ownerUid; }

    void SetDisplayOnly(int flag);
    bool IsDisplayOnly() const { return m_displayOnly; }
    void ShowClearCommand(int flag) { m_showClear = flag != 0; }
    void SetDefaultFormat(const QTextCharFormat& format);
    const QTextCharFormat& DefaultFormat() const { return m_defaultFormat; }
    void SetTextLimit(int count) { m_budget = count; }
    int TextLimit() const { return m_budget; }
    void SetMaxPictures(int count) { m_maxPictures = count; }
    int GetMaxPictures() const { return m_maxPictures; }
    void AllowPicturePaste(int flag) { m_picturePaste = flag != 0; }
    bool PicturePasteAllowed() const { return m_picturePaste; }
    void SetPictureFolder(std::string_view folder) { m_pictureFolder = folder; }
    const std::string& PictureFolder() const { return m_pictureFolder; }

    void SetUrlOpener(ChatUrlOpener* opener);

    void ClearContent();
    void AppendText(std::string_view text, const QTextCharFormat& format, bool linkLook = false);
    void InsertTextAtCaret(std::string_view text, const QTextCharFormat& format, bool linkLook = false);
    // Appends shown text in the link look and records it; the number of live links.
    int AppendLink(std::string_view shown, std::string_view target, const QTextCharFormat& format, bool oneShot);
    const std::vector<ChatItemRecord>& Links() const { return m_links; }

    // A numbered picture at the caret (replacing the selection), shown by a picture control made through its
    // class id: its id; 0 when the file does not load or the control cannot be made (then a message box says why).
    int InsertPicture(std::string_view path);
    const ChatPictureRecord* FindPictureRecord(int id) const;
    int CountPictures() const;

    // The content as chat text: a picture stands as one placeholder byte.
    std::string GetMessageText() const;
    int GetMarkupLength() const;
    static int GetTextMarkupLength(std::string_view text);
    static std::string TrimToBudget(std::string_view text, int budget);

    // The menu that a right click at pos (viewport coordinates) opens; each action's data is its command.
    std::unique_ptr<QMenu> BuildContextMenu(const QPoint& pos);
    void OnCommand(int id);
    int ContextPictureId() const { return m_contextPictureId; }
    int HoveredLink() const { return m_hoveredLink; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void InsertText(QTextCursor& cursor, std::string_view text, const QTextCharFormat& format, bool linkLook);
    void ApplyFormatToText(const QTextCharFormat& format);
    void OnTextChanged();
    bool BudgetReached() const;
    bool IsTextAdding(const QKeyEvent* event) const;
    void DoCopy();
    void DoPaste();
    void PastePlainText(const QString& text);
    void ChooseFont();
    void SaveContextPicture();
    int CharAt(const QPoint& pos) const;
    int LinkAt(const QPoint& pos) const;
    int PictureAt(const QPoint& pos) const;
    void ActivateLink(int index);
    void DropTrimmedStart(int removed);
    void UpdateCursorShape();

    std::uint32_t m_ownerUid = 0;
    QTextCharFormat m_defaultFormat;
    bool m_displayOnly = false;
    bool m_typed = false;
    bool m_applyingFormat = false;
    int m_hoveredLink = -1;
    int m_pressedLink = -1;
    std::vector<ChatItemRecord> m_links;
    bool m_showClear = true;
    int m_budget = kDefaultBudget;
    int m_nextPictureId = kFirstPictureId;
    bool m_picturePaste = false;
    std::string m_pictureFolder;
    std::vector<std::unique_ptr<ChatPictureRecord>> m_pictures;
    int m_contextPictureId = 0;
    int m_maxPictures = kDefaultMaxPictures;
    ChatUrlOpener* m_urlOpener;
    ChatDocumentObjects* m_objects; // a child object
};

// The folder of the running program with a trailing '/', as GBK.
std::string GetModuleFolder();
