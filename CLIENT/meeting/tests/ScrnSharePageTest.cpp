/*
 * Checks the notices a screen-sharing page sends to its owner window over its lifetime: silence
 * before InitPage, then ready, then sizes, then a single closing notice. ConferenceWindow
 * registers itself as a message receiver and stores what arrives in heard, which the test reads in
 * order.
 */
#include "MeetingHost.h"
#include "ScrnSharePage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Heard {
    WPARAM code;
    std::uint32_t uid;
    RECT rect;
    CScrnSharePage* page;
};

class ConferenceWindow : public QWidget, public IWindowReceiver {
public:
    LRESULT OnWindowMessage(UINT msg, WPARAM code, LPARAM lParam) override
    {
        if (msg == WM_AVWND_NOTIFY) {
            // The message carries a pointer to the notice, so its fields are copied out here and
            // the test never reads through lParam later.
            const auto* n = reinterpret_cast<const ScreenPageNotice*>(lParam);
            heard.push_back({code, n->uid, n->rect, n->page});
        }
        return 0;
    }
    HWND hwnd() const { return m_registration.hwnd(); }
    std::vector<Heard> heard;

private:
    CWindowRegistration m_registration{*this, *this};
};

TEST(ScrnSharePageTest, TheOwnerHearsReadyWithTheFirstRectangleThenEverySizeThenTheCloseOnce)
{
    ConferenceWindow room;
    room.resize(800, 600);
    CScrnSharePage page(&room, room.hwnd(), 42, QString::fromUtf8("屏幕-bob"));
    page.resize(300, 200);
    EXPECT_TRUE(room.heard.empty()) << "no notice before the page is ready";

    page.InitPage();
    ASSERT_EQ(room.heard.size(), 1u);
    EXPECT_EQ(room.heard[0].code, kScreenPageReady);
    EXPECT_EQ(room.heard[0].uid, 42u);
    // The ready notice carries 600 by 400, not the 300 by 200 the page was given before it was
    // ready.
    EXPECT_EQ(room.heard[0].rect.right, 600);
    EXPECT_EQ(room.heard[0].rect.bottom, 400);
    EXPECT_EQ(room.heard[0].page, &page);

    room.show();
    page.show();
    page.resize(512, 384);
    ASSERT_EQ(room.heard.back().code, kScreenPageResized);
    EXPECT_EQ(room.heard.back().rect.right, 512);
    EXPECT_EQ(room.heard.back().rect.bottom, 384);

    const std::size_t before = room.heard.size();
    page.close();
    // Closing a second time by the other route must add no further notice.
    page.ClosePage();
    ASSERT_EQ(room.heard.size(), before + 1);
    EXPECT_EQ(room.heard.back().code, kScreenPageClosing);
    page.resize(100, 100);
    EXPECT_EQ(room.heard.size(), before + 1) << "a closed page reports nothing more";
}

} // namespace
