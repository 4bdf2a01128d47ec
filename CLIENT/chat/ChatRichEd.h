#pragma once

#include "VorparaApi.h"
#include "WindowTable.h"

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
class QImage;
class QMenu;

// A numbered picture in the text.
struct ChatPictureRecord {
    static constexpr std::size_t kPathSize = 264;

    std::int32_t id = 0;
    std::string path; // GBK, shorter than kPathSize
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// One numbered picture of copied chat content, as the private clipboard type carries it.
struct ChatClipboardRecord {
    static constexpr std::size_t kPathSize = 264;
    static constexpr std::size_t kSize = 276;
    static constexpr std::int32_t kKindPicture = 2;

    std::string path; // GBK, shorter than kPathSize
    std::int32_t position = 0; // in characters from the start of the copied text
    std::int32_t reserved = 0;
    std::int32_t kind = kKindPicture;
};

// What a chat view is told when a received picture has arrived: show the file in place of the placeholder
// with the id (lParam points to the record, valid during the call).
constexpr UINT WM_REPLACE_PICTURE = 0x4DC;
struct ReplacePictureRecord {
    std::int32_t id = 0;
    char path[ChatPictureRecord::kPathSize] = {};
};

// The kinds of embedded objects; each carries a value beside its kind.
enum class ChatObjectKind {
    kNone,
    kEmoticon, // value: the emoticon's index
    kNumbered, // value: the picture id
    kDisplay, // a picture only shown (notices); value 0
    kStill, // a still copy of a bitmap; value 0, or the emoticon's index when it stands in for one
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
//
// One class over four files: ChatRichEd.cpp (roles, budget, keys, menus, appending), ChatRichEdPictures.cpp
// (emoticons and pictures), ChatRichEdClipboard.cpp (copy, cut, paste), ChatRichEdLinks.cpp (links).
class CChatRichEd : public QTextEdit, public IWindowReceiver {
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
        kCmdAddCustomFace = 111,
    };

    static constexpr int kDefaultBudget = 500;
    static constexpr int kFirstPictureId = 50000;
    static constexpr int kDefaultMaxPictures = 3;
    static constexpr int kTrimAbove = 125000;
    static constexpr int kTrimCount = 50000;
    // Texts this long or longer count with their own length when measured.
    static constexpr std::size_t kMeasureLimit = 10241;
    // Most pictures one appended message places; the rest are skipped.
    static constexpr int kMaxMessagePictures = 12;
    // Most picture records copied, and re-inserted by one paste.
    static constexpr int kMaxClipboardRecords = 10;
    static constexpr int kMaxReinsertedPictures = 15;
    // The private clipboard type of copied pictures.
    static const char* const kClipboardPicturesType;
    // Action links and their key lengths after "app:".
    static constexpr std::size_t kLinkKeyLength = 24;
    static constexpr std::size_t kLinkFullKeyLength = 30;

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
    // Whether the picture menu of a read-only control offers to add the picture to the custom emoticons.
    void OfferAddCustomFace(int flag) { m_offerAddFace = flag != 0; }
    // What adds a picture to the user's custom emoticons; the personal settings library's unless a test sets
    // another.
    void SetAddCustomFace(PFN_AddCustomFace add) { m_pfnAddCustomFace = add; }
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
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void ClearContent();
    void AppendText(std::string_view text, const QTextCharFormat& format, bool linkLook = false);
    void InsertTextAtCaret(std::string_view text, const QTextCharFormat& format, bool linkLook = false);
    // Appends shown text in the link look and records it; the number of live links.
    int AppendLink(std::string_view shown, std::string_view target, const QTextCharFormat& format, bool oneShot);
    const std::vector<ChatItemRecord>& Links() const { return m_links; }
    // Turn links into plain text: by the request key (the first 24 characters after "app:"), by the full
    // key (30), by action code, by code and sub-code, by serial, by serial and code.
    void DisableLinksByKey(std::string_view key);
    void DisableLinksByFullKey(std::string_view key);
    void DisableLinksByCode(std::string_view code);
    void DisableLinksByCodeAndSub(std::string_view code, std::string_view sub);
    void DisableLinksBySerial(long serial);
    void DisableLinksBySerialAndCode(std::string_view code, long serial);
    // The names the conference prompts use: the links of one prompt (code, second code, uid: the first 24
    // characters of target), every link of a code and uid, every link of a uid. DisableLinksOfPrompt gives 1.
    int DisableLinksOfPrompt(std::string_view target);
    void DisableLinksByCode(std::string_view code, long uid) { DisableLinksBySerialAndCode(code, uid); }
    void DisableLinksOfUid(long uid) { DisableLinksBySerial(uid); }

    // Emoticons at the caret: 1 when inserted, 0 for an unknown code or index or a full input box.
    int InsertEmoticonByIndex(int index);
    int InsertEmoticon(std::string_view code);
    // A numbered picture at the caret (replacing the selection), shown by a picture control made through its
    // class id: its id; 0 when the file does not load or the control cannot be made (then a message box says why).
    int InsertPicture(std::string_view path);
    // A picture only shown (not numbered, not sent); a still copy when the control cannot be made. 0 when the
    // file does not load.
    int InsertPictureFile(std::string_view path);
    int InsertPictureAsBitmap(std::string_view path);
    int InsertBitmap(const QImage& bitmap);
    // Shows the file in place of the numbered picture id: the new picture's id; 0 when the id is no numbered
    // picture of this control, is no longer in the text or the file does not load.
    int ReplacePicture(std::string_view path, int id);
    const ChatPictureRecord* FindPictureRecord(int id) const;
    int CountPictures() const;
    // The numbered pictures in object order, with their object index and character position.
    const ChatPictureRecord* FindFirstPicture(int* objectIndex, int* position) const;
    const ChatPictureRecord* FindNextPicture(int* objectIndex, int* position) const;

    // The content as chat text: emoticons as their codes, any other picture as one placeholder byte.
    std::string GetMessageText() const;
    // Appends text with its emoticon codes shown as emoticons; 0 when nothing was appended.
    int AppendTextWithEmoticons(std::string_view text, const QTextCharFormat& format);
    // The same, then the pictures at their character positions from the message's start; each position slot
    // receives the id of the picture made there (0 when it was skipped). 0 when nothing was appended.
    int AppendMessage(std::string_view text, const QTextCharFormat& format, const std::string* paths, int* positions,
                      int count);
    // The same without the ids, placing pictures only while fewer than the picture limit are in the text.
    int AppendTextWithPictures(std::string_view text, const QTextCharFormat& format, const std::string* paths,
                               const int* positions, int count);
    int GetMarkupLength() const;
    static int GetTextMarkupLength(std::string_view text);
    static std::string TrimToBudget(std::string_view text, int budget);

    // The menu that a right click at pos (viewport coordinates) opens; each action's data is its command.
    std::unique_ptr<QMenu> BuildContextMenu(const QPoint& pos);
    void OnCommand(int id);

    // The clipboard commands; cut and paste do nothing in a display-only control.
    void OnCopy();
    void OnCut();
    void OnPaste();
    // The records of the last copy or paste, in picture order.
    const std::vector<ChatClipboardRecord>& ClipboardRecords() const { return m_clipboardRecords; }
    // Writes the records (at most ten) under the private type; nothing without records.
    void PutPicturesOnClipboard(QMimeData& data) const;
    // When picture paste is allowed: the records of the private type that name existing picture files.
    void GetPicturesFromClipboard(const QMimeData& data);
    // Re-inserts the records' pictures at their places in the text pasted between the two positions.
    void InsertClipboardPictures(int pastePoint, int pastedEnd);
    int ContextPictureId() const { return m_contextPictureId; }
    int HoveredLink() const { return m_hoveredLink; }

signals:
    // Text the box could not take because it is full; characters counts what was left out.
    void TextRefused(int characters);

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
    struct ObjectAt {
        int position;
        ChatObjectKind kind;
        int value;
    };

    void InsertText(QTextCursor& cursor, std::string_view text, const QTextCharFormat& format, bool linkLook);
    void ApplyFormatToText(const QTextCharFormat& format);
    void OnTextChanged();
    bool BudgetReached() const;
    bool IsTextAdding(const QKeyEvent* event) const;
    void PasteFrom(const QMimeData* source);
    bool PasteFileList(const QMimeData& source);
    void PasteBitmap(const QImage& bitmap);
    void PasteText(const QString& text);
    QMimeData* MakeCopyData(int from, int to, std::vector<ChatClipboardRecord>* records) const;
    // The text between two positions as chat text, with the numbered pictures recorded when asked.
    QString ChatTextOf(int from, int to, std::vector<ChatClipboardRecord>* pictures) const;
    std::vector<ObjectAt> ObjectsInText() const;
    int PositionOfPicture(int id) const;
    int EndPosition() const;
    void ScrollCaretIntoView(const QTextCursor& cursor);
    // Emoticons and pictures at a cursor (replacing its selection).
    bool EmbedEmoticon(QTextCursor& cursor, int index);
    int EmbedNumbered(QTextCursor& cursor, std::string_view path);
    bool EmbedPicture(QTextCursor& cursor, std::string_view path, ChatObjectKind kind, int value);
    void EmbedStill(QTextCursor& cursor, const QImage& image, ChatObjectKind kind, int value);
    void InsertWithEmoticons(QTextCursor& cursor, std::string_view text, const QTextCharFormat& format);
    int AppendWithEmoticons(std::string_view text, const QTextCharFormat& format, int* start);
    int PlacePicture(int at, std::string_view path);
    template <class Match>
    void DisableLinksWhere(Match match);
    void TurnLinkPlain(std::size_t index);
    void ChooseFont();
    void SaveContextPicture();
    void AddContextPictureToFaces();
    int CharAt(const QPoint& pos) const;
    int LinkAt(const QPoint& pos) const;
    int PictureAt(const QPoint& pos) const;
    void ActivateLink(int index);
    void DropTrimmedStart(int removed);
    void UpdateCursorShape();

    std::uint32_t m_ownerUid = 0;
    bool m_offerAddFace = false;
    PFN_AddCustomFace m_pfnAddCustomFace = nullptr;
    QTextCharFormat m_defaultFormat;
    bool m_displayOnly = false;
    bool m_typed = false;
    bool m_applyingFormat = false;
    CWindowRegistration m_registration;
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
    std::vector<ChatClipboardRecord> m_clipboardRecords;
    int m_trimmed = 0; // characters dropped from the start so far
    int m_nextStill = 1;
    ChatUrlOpener* m_urlOpener;
    ChatDocumentObjects* m_objects; // a child object
};

// The folder of the running program with a trailing '/', as GBK.
std::string GetModuleFolder();
