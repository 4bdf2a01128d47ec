#pragma once

#include "GradientHeaderDialog.h"

#include <array>
#include <string>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The page of the quick-reply window: the four built-in replies and up to eleven of the user's own in one
// list, a read-only preview of the chosen one, and the buttons that add, change and delete the user's own.
// Texts are GBK; the user's own are stored under "custom_fast_reply_<n>" with their count.
class CQuickReplyPage : public CGradientHeaderDialog {
    Q_OBJECT

public:
    enum : int { IDC_ADD = 1, IDC_MODIFY = 1996, IDC_DELETE = 1993, IDC_PREVIEW = 1536, IDC_LIST = 1198 };
    static constexpr int kMaxRows = 15;
    static constexpr int kSlots = 16;

    explicit CQuickReplyPage(QWidget* parent = nullptr);

    // Reads the user's own replies of the signed-in user and fills the list.
    void Load();
    // Writes the user's own replies and their count.
    void Save();

    void OnAdd();
    void OnModify();
    void OnDelete();

    int BuiltinCount() const { return m_nBuiltin; }
    int CustomCount() const { return m_nCustom; }
    const std::string& Custom(int index) const { return m_szCustom[static_cast<std::size_t>(index)]; }
    QTableWidget* List() const { return m_list; }
    QPlainTextEdit* Preview() const { return m_preview; }
    QPushButton* AddButton() const { return m_btnAdd; }
    QPushButton* ModifyButton() const { return m_btnModify; }
    QPushButton* DeleteButton() const { return m_btnDelete; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill();
    void AppendRow(const std::string& text, int index);
    void Renumber();
    void OnSelectionChanged();
    // The index among the user's own replies of the selected row, or -1.
    int SelectedCustom() const;
    // Runs the edit dialog; true with the text on OK.
    bool EditText(const std::string& initial, std::string* text);

    QTableWidget* m_list = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnModify = nullptr;
    QPushButton* m_btnDelete = nullptr;
    int m_nBuiltin = 0;
    std::array<std::string, kSlots> m_szBuiltin;
    std::array<std::string, kSlots> m_szCustom;
    int m_nCustom = 0;
};
