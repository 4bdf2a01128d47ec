#pragma once

#include <QTextCursor>

#include <string>
#include <vector>

class QTextDocument;

// The newest stored texts a chat window shows at the top of its history when it opens. A received text that
// waited for the window is stored already and so stands among them: when it comes as new its earlier copy
// goes, and when no earlier text is left the line that closes them goes too.
class CChatEarlierTexts final {
public:
    // What was appended to document from start on is the received text of timenow and plain (GBK).
    void KeepReceived(QTextDocument& document, int start, const std::string& timenow, const std::string& plain);
    // The earlier texts with their closing line stand in document from start on.
    void KeepBlock(QTextDocument& document, int start);
    // The received text of timenow and plain comes as new.
    void DropCopy(const std::string& timenow, const std::string& plain);

private:
    struct Received {
        std::string key; // timenow and plain text, GBK
        QTextCursor range;
    };

    // The document's text from start to its end, kept in place as text is added or removed around it.
    static QTextCursor RangeFrom(QTextDocument& document, int start);

    std::vector<Received> m_received;
    QTextCursor m_block;
};
