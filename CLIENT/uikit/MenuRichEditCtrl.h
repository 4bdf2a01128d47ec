#pragma once

#include <QTextCharFormat>
#include <QTextEdit>

#include <memory>

class QMenu;

// A rich edit with its own right-button menu (undo, cut, copy, paste, clear, select all), a read-only
// mode in which nothing changes the text, and one input format that everything typed or pasted takes,
// so pasted text loses its own formatting. A font dialog (command 107) formats the selection.
class CMenuRichEditCtrl : public QTextEdit {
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
    };

    explicit CMenuRichEditCtrl(QWidget* parent = nullptr);
    ~CMenuRichEditCtrl() override;

    // A history view stays read-only (the default); an input box clears it.
    void SetReadOnly(bool on);
    bool IsReadOnly() const { return m_bReadOnly; }
    // Web and mail addresses in the text become links; a click on one does nothing.
    virtual void SetAutoURLDetect(bool on);

    // The menu a right click shows; each entry's data is its command.
    std::unique_ptr<QMenu> BuildContextMenu();
    // Carries out a menu command; edits are refused while read-only.
    void OnCommand(int id);

    // The format typed and pasted text takes; the owner fills it.
    QTextCharFormat m_cfInput;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnTextChanged();
    void ApplyInputFormatToAll();
    void MarkLinks();
    void ChooseFont();

    bool m_bReadOnly = true;
    bool m_typing = false;
    bool m_applying = false;
    bool m_autoUrl = false;
};
