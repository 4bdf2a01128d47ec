#pragma once

class QString;
class QUrl;

// Addresses the embedded pages and the desktop browser are given.

// True when the text holds a '.' that is neither its first nor its last character.
bool LooksLikeHostName(const char* text);
bool LooksLikeHostName(const QString& text);

// The web address a typed or configured text stands for (no scheme means http). False, with a log line,
// for anything but an http or https address: the pages never open local files or other schemes.
bool ToWebUrl(const QString& text, QUrl* out);
