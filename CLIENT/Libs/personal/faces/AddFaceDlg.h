#pragma once

#include "EmoticonRecord.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class CFacePreviewBox;
class QLineEdit;
class QPushButton;

// "添加自定义表情": takes one picture file and a tip, keeps the picture in the user's "UserFace/" folder and
// makes the new emoticon's record, which the caller takes after IDOK. Cancelling writes nothing.
class CAddFaceDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kPathLimit = 259;
    static constexpr int kTipLimit = 50;

    // With a picture path (GBK) from the host, the dialog opens with that picture chosen.
    CAddFaceDlg(std::uint32_t uid, const std::string& sourcePath, QWidget* parent = nullptr);
    ~CAddFaceDlg() override;

    // The record made on confirmation; null before, and after it was taken.
    std::unique_ptr<EmoticonRecord> TakeNewRecord() { return std::move(m_newRecord); }
    const std::string& StoredName() const { return m_storedName; }

    // For the tests.
    QLineEdit* PathEdit() const { return m_pathEdit; }
    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* TipEdit() const { return m_tipEdit; }
    QPushButton* OkButton() const { return m_okButton; }
    QPushButton* ChooseButton() const { return m_chooseButton; }
    CFacePreviewBox* Preview() const { return m_preview; }

private:
    void OnChoosePicture();
    void ChooseFile(const std::string& path, std::size_t nameThreshold);
    void OnOK();

    std::uint32_t m_uid;
    std::unique_ptr<EmoticonRecord> m_newRecord;
    QPushButton* m_okButton;
    QLineEdit* m_tipEdit;
    QLineEdit* m_nameEdit;
    QLineEdit* m_pathEdit;
    QPushButton* m_chooseButton;
    QPushButton* m_cancelButton;
    CFacePreviewBox* m_preview;
    std::string m_sourcePath;
    std::string m_guid;
    std::string m_storedName;
};
