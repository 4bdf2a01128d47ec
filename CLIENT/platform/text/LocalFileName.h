#pragma once

#include <QString>

#include <string>
#include <string_view>

// File names cross here, and only here, between the wire and the records, where they are GBK as peers,
// servers and stored lists read them, and this machine's file system, which names files in UTF-8 (as Qt
// does). Each crossing converts exactly once: a name that does not convert is refused, never guessed at,
// so no file is made or looked for under a mangled name.

// A name or path of the wire or a record as a path of this machine; false when its bytes are no GBK text.
bool LocalPathOf(std::string_view gbk, std::string& local);

// A name or path of this machine for the wire or a record; false when GBK has no code for one of its
// characters (an emoji, say): such a file cannot be offered to a peer, nor a folder kept in a record.
bool GbkNameOf(std::string_view local, std::string& gbk);
bool GbkNameOf(const QString& local, std::string& gbk);
