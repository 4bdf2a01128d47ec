#pragma once

#include "CallWindow.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;

// What the two call viewers share: the three labels (the other party, the time, the subject).
class CCallViewerDlg : public CCallWindow {
    Q_OBJECT

public:
    enum : int { IDC_PARTY = 1187, IDC_TIME = 1188, IDC_SUBJECT = 1189 };

    const std::string& Record() const { return m_strRecord; }
    QLabel& Label(int id) const;

protected:
    CCallViewerDlg(const QString& title, const QString& partyCaption);

    void ShowHeader(const QString& party, const std::string& timenow, const std::string& subject);
    void ClearHeader();

    QGridLayout* m_grid;
    std::string m_strRecord;

private:
    QLabel* m_labels[3];
};
