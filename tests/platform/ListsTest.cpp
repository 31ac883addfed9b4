/*
 * Exercises the pointer list, its locked variant and the string list through their public calls.
 * Each test takes one list through a running sequence, so an expectation depends on the steps
 * before it and a new step can shift the later indices and counts.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/Classes.h"

namespace kavori {
namespace {

TEST(List, KeepsOrderAndRefusesBadIndices) {
    int a, b, c;
    TList list;
    list.Add(&a);
    list.Add(&b);
    // The order runs c, a, b here, then a, b, c after Move and b, a, c after Exchange. Removing a
    // leaves two entries, and SetCount(4) fills up with null.
    list.Insert(0, &c);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], &c);
    EXPECT_EQ(list.IndexOf(&b), 2);
    list.Move(0, 2);
    EXPECT_EQ(list.Last(), &c);
    list.Exchange(0, 1);
    EXPECT_EQ(list.First(), &b);
    EXPECT_EQ(list.Remove(&a), 1);
    EXPECT_EQ(list.Remove(&a), -1);
    list.SetCount(4);
    EXPECT_EQ(list[3], nullptr);
    try {
        list.Get(4);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (4)");
    }
    EXPECT_THROW(list.Insert(6, &a), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
    EXPECT_THROW(list.Move(0, 9), EListError);
}

TEST(ThreadList, EveryOperationIsLocked) {
    TThreadList list;
    std::vector<int> values(4000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                list.Add(&values[size_t(t * 1000 + i)]);
                list.Add(&values[size_t(t * 1000 + i)]);  // ignored
                if (i % 2) list.Remove(&values[size_t(t * 1000 + i)]);
            }
        });
    for (auto& thread : threads) thread.join();
    // Each thread adds 1000 distinct pointers and removes those with odd i, so 4 * 500 remain.
    // values[1] was removed and can be added again below, while values[0] is still present and
    // raises the duplicate error.
    EXPECT_EQ(list.Count(), 2000);
    TList& locked = list.LockList();
    list.Add(&values[1]);  // the same thread may use it while it holds the lock
    EXPECT_EQ(locked.Count(), 2001);
    list.UnlockList();
    list.SetDuplicates(dupError);
    EXPECT_THROW(list.Add(&values[0]), EListError);
}

TEST(StringList, NamesValuesAndText) {
    TStringList list;
    // Mixes the three line endings on purpose; Text writes them back as CR LF. Setting Top to an
    // empty value later removes its line.
    list.SetText("Left=337\r\nCaption=Form1\nplain\rTop=");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Names(0), "Left");
    EXPECT_EQ(list.ValueFromIndex(1), "Form1");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.Values("caption"), "Form1");
    EXPECT_EQ(list.Values("Missing"), "");
    EXPECT_EQ(list.IndexOfName("top"), 3);
    list.SetValue("Left", "10");
    list.SetValue("Width", "696");
    list.SetValue("Top", "");
    EXPECT_EQ(list.Text(), "Left=10\r\nCaption=Form1\r\nplain\r\nWidth=696\r\n");
    EXPECT_EQ(list.IndexOf("PLAIN"), 2);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("PLAIN"), -1);
    list.Add("with space");
    list.Add("quote\"d");
    EXPECT_EQ(list.CommaText(),
              "Left=10,Caption=Form1,plain,Width=696,\"with space\",\"quote\"\"d\"");
    EXPECT_THROW(list.Get(9), EListError);
}

TEST(StringList, SortedListsStaySortedAndHandleDuplicates) {
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"pear", "Apple", "fig", "apple"}) list.Add(s);
    EXPECT_EQ(list.Text(), "Apple\r\nfig\r\npear\r\n") << "case-insensitive duplicate ignored";
    int index;
    EXPECT_TRUE(list.Find("FIG", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find("grape", index));
    // When nothing is found, index is the place where the string would go: grape belongs between
    // fig at 1 and pear at 2.
    EXPECT_EQ(index, 2);
    EXPECT_THROW(list.Insert(0, "x"), EListError);
    list.SetDuplicates(dupError);
    EXPECT_THROW(list.Add("pear"), EListError);
    list.SetDuplicates(dupAccept);
    list.Add("pear");
    EXPECT_EQ(list.Count(), 4);
}

}  // namespace
}  // namespace kavori
