/*
 * Checks a list that ties ids to video windows. Each test shows three real widgets, adds some of
 * them under ids, and then reads back the items, the lookups and the widgets' visibility. An
 * item's index follows its position from 0, so a removal renumbers what comes after it.
 */
#include "VideoWndList.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Windows {
    std::unique_ptr<QWidget> five = std::make_unique<QWidget>();
    std::unique_ptr<QWidget> seven = std::make_unique<QWidget>();
    std::unique_ptr<QWidget> nine = std::make_unique<QWidget>();

    Windows()
    {
        // Shown first, because a widget that was never shown is already invisible and could not
        // prove that the list closed it.
        for (QWidget* w : {five.get(), seven.get(), nine.get()})
            w->show();
    }
};

} // namespace

TEST(VideoWndListTest, RemovingAnIdClosesItsWindowAndMovesTheLaterItemsDown)
{
    Windows w;
    CVideoWndList list;
    list.AddTail(5, w.five.get());
    list.AddTail(7, w.seven.get());
    list.AddTail(9, w.nine.get());

    list.RemoveById(7);

    ASSERT_EQ(list.Items().size(), 2u);
    EXPECT_EQ(list.Items()[0].index, 0);
    EXPECT_EQ(list.Items()[0].id, 5u);
    EXPECT_EQ(list.Items()[1].index, 1);
    EXPECT_EQ(list.Items()[1].id, 9u);
    EXPECT_FALSE(w.seven->isVisible());
    EXPECT_TRUE(w.five->isVisible());
    EXPECT_EQ(list.FindById(7), nullptr);
    ASSERT_NE(list.FindById(9), nullptr);
    EXPECT_EQ(list.FindById(9)->window, w.nine.get());
}

TEST(VideoWndListTest, TheLastItemIsNoneWhenEmptyAndTheNewestOtherwise)
{
    Windows w;
    CVideoWndList list;
    EXPECT_EQ(list.GetLast(), nullptr);
    list.AddTail(5, w.five.get());
    list.AddTail(7, w.seven.get());
    ASSERT_NE(list.GetLast(), nullptr);
    EXPECT_EQ(list.GetLast()->id, 7u);
    EXPECT_EQ(list.GetLast()->index, 1);
}

TEST(VideoWndListTest, WindowsThatAreGoneAreSkippedAndEveryOtherOneIsClosed)
{
    Windows w;
    CVideoWndList list;
    list.AddTail(5, w.five.get());
    list.AddTail(7, w.seven.get());
    // Id 7 is used twice, so closing one window per id would leave the third visible.
    list.AddTail(7, w.nine.get());
    // Destroys the widget while its item is still listed; RemoveAll must notice that and not touch
    // it.
    w.five.reset();

    list.RemoveAll();

    EXPECT_TRUE(list.Items().empty());
    EXPECT_FALSE(w.seven->isVisible());
    EXPECT_FALSE(w.nine->isVisible());
}
