#pragma once

#include "SkinDialog.h"
#include "WindowReceiver.h"
#include "WindowTable.h"

#include <QPixmap>
#include <QPlainTextEdit>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

class CHoverLabel;
class IClusterService;
class QGridLayout;
class QLayout;
class QLineEdit;
class QPushButton;

// The base of the group library's small modeless dialogs: a skinned window that deletes itself when
// closed, has a handle for the replies and timers of its requests, closes by Escape only where it says so,
// and hands Enter to OnEnter. Detach runs once, when the window closes or goes: what the dialog asked of the manager
// ends there, so a late answer finds no window.
class CClusterDialog : public CSkinDialog, public IWindowReceiver {
    Q_OBJECT

public:
    explicit CClusterDialog(IClusterService& manager, QWidget* parent = nullptr);
    ~CClusterDialog() override;

    HWND hwnd() const { return m_registration.hwnd(); }
    IClusterService* Manager() const { return m_manager; }
    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Enter outside a multi-line field.
    virtual void OnEnter() {}
    // The last word with the manager: cancel what is pending, leave its lists. Runs at most once.
    virtual void OnDetach() {}
    // Whether the close box and the close command may close the window now.
    virtual bool MayClose() const { return true; }
    virtual bool ClosesOnEscape() const { return false; }

    // Cancels the kept request, if any, and empties the tid.
    void CancelRequest(char* tid);
    void Detach();

    // A button of the row at the bottom, in the order made; Enter reaches the dialog, not the button.
    QPushButton* AddButton(const QString& text);
    // The window's layout: top, the body's label (if any), the body taking the height, the buttons.
    void StackLayout(QLayout* top, QWidget* body, const QString& bodyLabel = QString());
    // The layout beside the side picture, then the buttons.
    void StackBesidePicture(QLayout* body, const QPixmap& picture);
    // A row of the id grid: its label, the field and, when given, the link beside it.
    void AddIdRow(QGridLayout& grid, int row, const QString& label, QWidget* field, QWidget* link = nullptr);

    IClusterService* m_manager;

private:
    CWindowRegistration m_registration;
    QList<QPushButton*> m_buttonRow;
};

// A multi-line field with a limit in characters. Enter, unless the field is read-only, puts a line break
// at the end of the text.
class CClusterTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    CClusterTextEdit(int limit, QWidget* parent = nullptr);
    int Limit() const { return m_limit; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void KeepWithinLimit();
    int m_limit;
};

// The group number as it is shown and typed: majorid in decimal, minorid as two digits.
QString GroupCodeText(std::uint32_t majorid, std::uint32_t minorid);
// The field's text as GBK, cut on a character bound to fit size bytes with the terminator.
void ReadFieldGbk(const QString& text, char* out, std::size_t size);
// The hover labels of the group dialogs: black text underlined in blue over their picture.
void SetUpClusterHoverLabel(CHoverLabel& label);
QLineEdit* ReadOnlyField(QWidget* parent);
// A line edit that takes digits only, at most limit of them.
void MakeDigitsOnly(QLineEdit& edit, int limit);
// The message of an application or invitation (format with %1 uid, %2 group number, %3 the GBK text),
// at most 600 characters.
QString ClusterRequestMessage(const char* format, std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid,
                              const std::string& text);
// The side picture of the find and create dialogs.
QPixmap ClusterSidePicture();
// Every message box of the dialogs goes through the prompter.
int ClusterBox(QWidget* owner, const QString& text, const QString& caption, unsigned type);
