/*
 * Keeps the library's single group web page; each set replaces both flag and address, with a null
 * address becoming empty text.
 */
#include "ClusterChatWebPage.h"

#include "GbkText.h"

namespace {

ClusterChatWebPage g_chatWebPage;

} // namespace

const ClusterChatWebPage& GetClusterChatWebPage()
{
    return g_chatWebPage;
}

void SetClusterChatWebPage(std::uint32_t flag, const char* address)
{
    g_chatWebPage.flag = flag;
    GbkSafeCopy(g_chatWebPage.address, sizeof g_chatWebPage.address, address ? address : "");
}
