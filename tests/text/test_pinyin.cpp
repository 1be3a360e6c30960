#include "text/pinyin.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using tally::text::pinyin_sort_key;
using tally::text::PinyinKey;
using tally::text::sort_by_pinyin;
using Texts = std::vector<std::string>;

TEST(Pinyin, KeyHasOneReadingPerCharacter)
{
    const struct {
        const char* text;
        PinyinKey key;
    } cases[] = {
        {"张", {"zhang1"}},
        {"张三", {"zhang1", "san1"}},
        {"李四", {"li3", "si4"}},
        {"的", {"de"}}, // neutral tone: no digit
        {"绿", {"lü4"}},
        {"B超", {"B", "chao1"}},
        {"CT 12", {"C", "T", " ", "1", "2"}},
        {"é１，", {"é", "１", "，"}}, // not Han: each stands for itself
        {"", {}},
        {"a\xFF", {"a", "\xFF"}}, // an invalid byte stands for itself
    };
    for (const auto& c : cases)
        EXPECT_EQ(pinyin_sort_key(c.text), c.key) << c.text;
}

TEST(Pinyin, SortOrder)
{
    const struct {
        Texts input;
        Texts sorted;
    } cases[] = {
        {{"张三", "李四", "王五"}, {"李四", "王五", "张三"}},
        {{"纱布", "棉签", "碘伏"}, {"碘伏", "棉签", "纱布"}},
        // a key that is a prefix of another sorts first
        {{"张三丰", "张三", "张"}, {"张", "张三", "张三丰"}},
        // readings compare as plain text: "zhan4" < "zhang1" ('4' < 'g')
        {{"张", "站"}, {"站", "张"}},
        // the tone digit after the letters: ma1 < ma3 < ma4, and the neutral "ma" first
        {{"骂", "马", "妈", "吗"}, {"吗", "妈", "马", "骂"}},
        // ASCII and empty text: plain code point order of the single-character readings
        {{"b", "", "注射", "A", "10", "9"}, {"", "10", "9", "A", "b", "注射"}},
        {{"B超检查", "B超", "CT"}, {"B超", "B超检查", "CT"}},
    };
    for (const auto& c : cases) {
        Texts texts = c.input;
        sort_by_pinyin(texts);
        EXPECT_EQ(texts, c.sorted);
    }
}

// Different texts with equal keys (same reading and tone) still come in one
// fixed order, whatever order they arrive in.
TEST(Pinyin, EqualKeysFallBackToCodePoints)
{
    ASSERT_EQ(pinyin_sort_key("李"), pinyin_sort_key("里"));
    Texts a = {"里", "李"};
    Texts b = {"李", "里"};
    sort_by_pinyin(a);
    sort_by_pinyin(b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, (Texts{"李", "里"})); // U+674E before U+91CC
}

TEST(Pinyin, SafeFromSeveralThreads)
{
    std::vector<std::thread> threads;
    std::vector<PinyinKey> keys(8);
    for (size_t i = 0; i < keys.size(); ++i)
        threads.emplace_back([&keys, i] { keys[i] = pinyin_sort_key("碘伏棉签纱布注射器"); });
    for (auto& t : threads)
        t.join();
    for (const auto& k : keys)
        EXPECT_EQ(k, keys[0]);
}
