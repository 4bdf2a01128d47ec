#pragma once

#include "ParaPageDlg.h"

struct PersonalSettingsRecord;

// A page of the settings sheet over the host's record: white, with the framed title band (unless it asks
// for none), Escape and Enter swallowed. It fills its controls from the record when made, reports each
// change the user makes with Modified, and writes what it keeps in its controls back with Collect.
class CSettingsPage : public CParaPageDlg {
    Q_OBJECT

public:
    CSettingsPage(PersonalSettingsRecord& record, const QString& title, QWidget* parent);

    virtual void Collect() {}

Q_SIGNALS:
    void Modified();

protected:
    // The page's own area below the title band.
    int ContentTop() const { return m_framed ? BandHeight() + 12 : 8; }
    void SetFramed(bool framed) { m_framed = framed; }
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    PersonalSettingsRecord& m_record;

private:
    bool m_framed = true;
};
