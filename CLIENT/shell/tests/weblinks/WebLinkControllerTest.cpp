/*
 * Feeds single TAG messages straight to the web link controller, without a server or a main
 * window, and checks which ones end up as records in its table. OnTagList gives 1 for a message it
 * keeps and 0 for one it refuses, and the record count has to agree. The controller's surroundings
 * are fakes, and its hooks write to two lists that must stay empty for a link type that triggers
 * nothing.
 */
#include "NarrowFakes.h"
#include "NeighbourServices.h"
#include "UserLists.h"
#include "WebLinkController.h"
#include "WebLinkTable.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <vector>

using namespace narrowfakes;

namespace {

constexpr std::uint32_t kWebLinkOwnerUid = 10001;

class WebLinkControllerTest : public ::testing::Test {
protected:
    WebLinkControllerTest() { users.SetLoginUid(kWebLinkOwnerUid); }

    // The lambdas capture the fixture and append to its lists, so the fixture must outlive the
    // controller that holds them.
    CWebLinkController::Hooks Hooks()
    {
        return {[] { return false; }, [this](UINT period) { timerPeriods.push_back(period); },
                [this](const std::string& text) { loginTexts.push_back(text); }};
    }

    CUserLists users;
    FakeWaitingItems waiting;
    RecordingPopup popup;
    QWidget window;
    std::vector<UINT> timerPeriods;
    std::vector<std::string> loginTexts;
    // Declared last because it is handed the members above; it is also destroyed first, while they
    // still exist.
    CWebLinkController links{users, AbsentGroupLibrary(), waiting, popup, window, HWND{}, Hooks()};
};

} // namespace

TEST_F(WebLinkControllerTest, AFieldThatFillsItsRecordIsRefusedAndOneByteLessIsKept)
{
    // Each field with the size of its place in the record, the terminating zero included.
    const struct {
        const char* key;
        std::size_t size;
        char fill;
    } fields[] = {
        {"type", 36, 'w'},    {"tagurl", 200, 'u'},  {"number", 12, '7'},   {"tagname", 65, 'n'},
        {"imgurl", 200, 'i'}, {"username", 33, 's'}, {"password", 33, 'p'},
    };
    for (const auto& field : fields) {
        const auto message = [&](std::size_t length) {
            std::string text = "TAG -" + std::string(field.key) + " '" + std::string(length, field.fill) + "'";
            // A message without a type is refused anyway, so the other fields get a valid type;
            // otherwise the refusal would say nothing about their length.
            if (std::string(field.key) != "type")
                text += " -type 'weather'";
            return text;
        };
        // Taken anew for each field, since every round leaves one more record. For type, 36
        // letters fill the field without room for the zero and are refused, while 35 are kept.
        const std::size_t before = links.WebLinks().Count();
        EXPECT_EQ(links.OnTagList(message(field.size).c_str()), 0) << field.key;
        EXPECT_EQ(links.WebLinks().Count(), before) << field.key;
        EXPECT_EQ(links.OnTagList(message(field.size - 1).c_str()), 1) << field.key;
        EXPECT_EQ(links.WebLinks().Count(), before + 1) << field.key;
    }
    const std::size_t kept = links.WebLinks().Count();
    // No type, an empty type and no message at all are each refused without touching the table.
    EXPECT_EQ(links.OnTagList("TAG -tagname 'nameless'"), 0);
    EXPECT_EQ(links.OnTagList("TAG -type '' -tagname 'empty'"), 0);
    EXPECT_EQ(links.OnTagList(nullptr), 0);
    EXPECT_EQ(links.WebLinks().Count(), kept);
    EXPECT_EQ(links.OnTagList("TAG -type 'weather' -number '42'"), 1);
    ASSERT_NE(links.WebLinks().Find("weather", 42), nullptr);
    EXPECT_TRUE(timerPeriods.empty());
    EXPECT_TRUE(loginTexts.empty());
}
