#pragma once

#include <cstddef>
#include <cstdint>

class QWidget;

// Web pages, the IP phone program, the local address and the window flash.

// Opens url (GBK) in the user's browser when LooksLikeHostName(url); only web addresses (http, https,
// or no scheme, which means http) are opened, anything else is refused and logged. A page no browser
// opens is told in a message box.
void OpenUrlInBrowser(const char* url);
void OpenUrlWithHttpHandler(const char* url);
void OpenHostLink(const char* text);
// szHomeUrl into out when bWebOption is set; false otherwise.
bool GetHomePageUrl(int unused1, int unused2, char* out, std::size_t outSize);

// The registered local server of the IP phone program (HKEY_LOCAL_MACHINE
// "SOFTWARE\Classes\CLSID\{84FBF766-56D0-11D6-B4B6-00B0D03F4E57}\LocalServer32", default value, at most
// 260 bytes); false when it is not registered.
bool FindIpPhoneProgram(char* out, std::size_t outSize);

// The computer's address: among the first 20 addresses of the host name the first outside the private
// networks, else the first; as "%d.%d.%d.%d" (out at least 16 bytes) and as a number with the first
// part in the highest byte. False when the name does not resolve.
bool GetLocalIpAddress(std::uint32_t* address, char* text, std::size_t textSize);

// Draws the user's attention to the window once.
void FlashMainWindow(QWidget* window);
