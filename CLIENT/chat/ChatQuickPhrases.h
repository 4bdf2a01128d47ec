#pragma once

#include "ChatDlgIds.h"

#include <QString>

#include <array>
#include <string>
#include <vector>

// The phrases a chat window sends in one step: the built-in ones, which have shortcuts, and the quick
// phrase menu of the built-in ones but the last followed by the signed-in user's quick replies. Texts are GBK.
class CChatQuickPhrases final {
public:
    CChatQuickPhrases();

    // The built-in phrase of a shortcut, 0 to kBuiltinPhraseCount - 1.
    const std::string& Builtin(int index) const { return m_builtin.at(static_cast<std::size_t>(index)); }
    // Reads the user's quick replies anew; the menu's texts in its order, a long reply cut short.
    std::vector<QString> LoadMenu();
    // The phrase at a place of the menu last loaded; null when there is none.
    const std::string* MenuPhrase(int index) const;

private:
    std::array<std::string, CChatDlgIds::kBuiltinPhraseCount> m_builtin;
    std::vector<std::string> m_replies;
};
