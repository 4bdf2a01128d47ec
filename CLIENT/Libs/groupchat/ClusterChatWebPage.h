#pragma once

#include <cstdint>

// The group web page that chat windows show (export 56): library-wide, user-interface thread only.
struct ClusterChatWebPage {
    std::uint32_t flag = 0;
    char address[300] = {};
};
const ClusterChatWebPage& GetClusterChatWebPage();
void SetClusterChatWebPage(std::uint32_t flag, const char* address);
