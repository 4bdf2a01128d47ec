/*
 * Creates a dialog's push buttons and records each under its id; Find returns the first match, or
 * null for an id that was not added.
 */
#include "DialogButtons.h"

#include <QPushButton>

QPushButton* CDialogButtons::Add(QWidget* parent, int id, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setAutoDefault(false);
    m_buttons.emplace_back(id, button);
    return button;
}

QPushButton* CDialogButtons::Find(int id) const
{
    for (const auto& [buttonId, button] : m_buttons) {
        if (buttonId == id)
            return button;
    }
    return nullptr;
}
