#pragma once

#include <string>
#include <string_view>

namespace updater {

// Web addresses and the names that come back from servers and peers.

enum TWebProtocol : int { wpNone = 0, wpHttp = 1, wpFtp = 2 };

// 1 for http:// and https://, 2 for ftp://, else 0 (case-insensitive). Nothing else is ever fetched.
int WebProtocolOf(std::string_view address);

// Percent escapes for the bytes a request line cannot carry (blanks, controls, bytes above 127 and
// "<>\"^`{|}"); existing escapes are kept.
std::string UrlAddEscapes(std::string_view address);
// %XX sequences back to their bytes; a malformed one stays as it is.
std::string UrlRemoveEscapes(std::string_view text);

// The address a redirect's location names, against the address that answered it.
std::string ResolveLocation(const std::string& base, std::string location);

// The file name of a "Content-Disposition: attachment; filename=..." line of raw headers; the nine
// characters \ / : * ? " < > | become "_". Empty when there is none.
std::string DispositionName(std::string_view rawHeaders);

// The document part of an address: after its last "/", without query or fragment.
std::string DocumentOf(std::string_view address);

// A name from the network as a bare file name: the part after the last "/" or "\", controls and the
// nine characters above as "_", no leading or trailing blanks or dots. Empty when nothing usable is left
// or the name is no GBK text.
std::string SafeFileName(std::string_view name);

// Equal texts, ASCII letters in either case.
bool SameTextNoCase(std::string_view a, std::string_view b);
// The text without blanks, tabs and line ends at either side.
std::string TrimmedText(std::string_view text);
// The folder part of a path, with its trailing "/"; empty when there is none.
std::string FolderOf(const std::string& path);
// A file or folder of that GBK path exists.
bool GbkPathExists(const std::string& gbkPath);

// The extension of a name, lower-cased, with its dot; empty when it has none.
std::string LowerExtensionOf(std::string_view name);
// Extensions of pages that generate their answer: their own names say nothing of the file.
bool IsScriptExtension(std::string_view lowerExtension);

} // namespace updater
