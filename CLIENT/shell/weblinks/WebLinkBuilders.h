#pragma once

#include "WebLinkTable.h"

#include <cstddef>
#include <cstdint>

// The addresses of the portal's pages. Each builder writes a terminated text into out (outSize bytes); an
// address that does not fit is refused: out empty, false, a log line. No address carries the signed-in
// user's name or password: a link record's user and password keys are not filled in for the signed-in
// user, and the pages that asked for them open without them.

// The server's channel link N (1 to 21); channels 1 to 6 fall back to their default link texts. True when
// an address was produced (channel 1: also when its default text has more than 2 characters).
bool BuildChannelUrl(const WebLinkTable& links, int number, char* out, std::size_t outSize);
// The advertisement pages of the main window, the chat window and the group windows.
bool BuildMainAdUrl(const WebLinkTable& links, char* out, std::size_t outSize);
bool BuildChatAdUrl(const WebLinkTable& links, char* out, std::size_t outSize);
bool BuildClusterAdUrl(const WebLinkTable& links, char* out, std::size_t outSize);
// A peer's card beside a chat: the peer's uid (bWebLinkOption 1) or name, percent-encoded, under the
// record's user key.
bool BuildChatCardUrl(const WebLinkTable& links, std::uint32_t peerUid, const char* peerName, char* out,
                      std::size_t outSize);
// Today's news: the caption always when the record exists; width and height from a picture address of the
// form "<width>*<height>", else untouched.
bool BuildTodayNewsUrl(const WebLinkTable& links, char* out, std::size_t outSize, int* width, int* height,
                       char* caption, std::size_t captionSize);
bool BuildHelpUrl(const WebLinkTable& links, char* out, std::size_t outSize);
// Opens the help page in the browser; false when there is none.
bool OpenHelpPage(const WebLinkTable& links);
// The rating page after a paid lesson with the partner (order: the lesson's trade text, percent-encoded).
bool BuildRatingUrl(char* out, std::size_t outSize, std::uint32_t partnerUid, const char* order);

// The custom link hook: no link in this system; out is left as it was.
bool GetCustomWebLink(char* out, std::size_t outSize, const char* nick, std::uint32_t uid);
bool BuildSidePageUrl(char* out, std::size_t outSize);
bool BuildAssistWebUrl(char* out, std::size_t outSize);
bool OpenOwnProfilePage();
void OpenCustomerServicePage();
