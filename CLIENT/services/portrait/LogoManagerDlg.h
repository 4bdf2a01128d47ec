#pragma once

#include "WinTypes.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class CPortraitCtrl;
class CPortraitListBox;
class CPortraitManager;
class QPushButton;

// "我的LOGO管理": the system heads and the user's own images in one list with a preview; own images can be
// added from picture files (kept as 100 x 100 JPEG thumbnails) and removed. The own image list is written
// back when the dialog closes, whatever the way.
class CLogoManagerDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kListLimit = 25;
    static constexpr int kThumbnailSize = 100;
    static constexpr int kPreviewSize = 120;
    static constexpr UINT kPreviewId = 1147;

    // The manager (may be null) hears of own images that moved or went.
    CLogoManagerDlg(std::uint32_t loginUid, CPortraitManager* manager, QWidget* parent = nullptr);
    ~CLogoManagerDlg() override;

    void SetCurrent(int number, bool userDefined, const QString& path);
    void GetResult(int& number, bool& userDefined, QString& path) const;

    void OnSelChange();
    void OnAdd();
    void OnDelete();

    CPortraitListBox* List() const { return m_list; }
    CPortraitCtrl* Preview() const { return m_preview; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    void done(int result) override;

protected:
    void accept() override;

private:
    void FillList();
    void SelectCurrent();
    void ShowPreview(const QString& path);
    void WriteOwnImageList();
    QString OwnImageFolder() const;

    std::uint32_t m_loginUid;
    CPortraitManager* m_manager;
    CPortraitListBox* m_list;
    CPortraitCtrl* m_preview;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    int m_number = 0;
    bool m_userDefined = false;
    QString m_path;
    bool m_written = false;
};
