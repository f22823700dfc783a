/*
 * Checks CTokenizer, which splits text at any character of its delimiter set and reads one token
 * per call as a string, a quoted string, a number or a bool. The typed readers fall back to the
 * given default when a token does not start with a value or no token is left. AllTokens drains a
 * tokenizer by calling NextToken while HasMoreTokens holds.
 */
#include "ide/core/Tokenizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Every token NextToken gives until HasMoreTokens turns false.
std::vector<wxString> AllTokens(const wxString& text, const wxString& delimiters)
{
    CTokenizer tokenizer(text, delimiters);
    std::vector<wxString> tokens;
    while (tokenizer.HasMoreTokens())
        tokens.push_back(tokenizer.NextToken());
    return tokens;
}

} // namespace

TEST(TokenizerTest, NextTokenSplitsAtEveryDelimiter)
{
    struct Case
    {
        const char* text;
        const char* delimiters;
        std::vector<wxString> tokens;
    };
    // A leading delimiter gives an empty first token, but a trailing one adds no empty token. With
    // no delimiters, the whole text is one token.
    const Case cases[] = {
        {"a||b", "|", {"a", "", "b"}},    {"a|", "|", {"a"}},   {"|a", "|", {"", "a"}},
        {"a,b;c", ",;", {"a", "b", "c"}}, {"a|b", "", {"a|b"}}, {"", "|", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllTokens(c.text, c.delimiters), c.tokens) << c.text;
}

TEST(TokenizerTest, NextTokenAtTheEndIsEmpty)
{
    CTokenizer tokenizer("a", "|");
    EXPECT_EQ(tokenizer.NextToken(), "a");
    EXPECT_FALSE(tokenizer.HasMoreTokens());
    // Reading past the end gives an empty token, not an error.
    EXPECT_EQ(tokenizer.NextToken(), "");
}

TEST(TokenizerTest, QuotedTokenKeepsDelimitersAndSkipsToTheNextDelimiter)
{
    // Text before the opening quote is skipped, delimiters inside the quotes are kept, and
    // anything after the closing quote up to the next delimiter is dropped.
    CTokenizer first("x \"a|b\"|c", "|");
    EXPECT_EQ(first.NextQuotedToken(true, "def"), "a|b");
    EXPECT_EQ(first.NextToken(), "c");

    CTokenizer second("\"a\"bc|d", "|");
    EXPECT_EQ(second.NextQuotedToken(true, "def"), "a");
    EXPECT_EQ(second.NextToken(), "d");
}

TEST(TokenizerTest, QuotedTokenWithoutQuotes)
{
    CTokenizer noQuote("abc", "|");
    // Without a quote, the whole text is used up and the result is empty.
    EXPECT_EQ(noQuote.NextQuotedToken(true, "def"), "");
    EXPECT_FALSE(noQuote.HasMoreTokens());

    CTokenizer unclosed("\"abc", "|");
    EXPECT_EQ(unclosed.NextQuotedToken(true, "def"), "abc");
    EXPECT_FALSE(unclosed.HasMoreTokens());

    CTokenizer plain("a|\"b\"", "|");
    EXPECT_EQ(plain.NextQuotedToken(false, "def"), "a");
    EXPECT_EQ(plain.NextQuotedToken(false, "def"), "\"b\"");
    // Once no token is left, a quoted read returns its default, while NextToken would give an
    // empty string.
    EXPECT_EQ(plain.NextQuotedToken(true, "def"), "def");
}

TEST(TokenizerTest, NumbersReadFromTheStartOfEachToken)
{
    // Only a leading number is read: " 12ab" gives 12, and "ab" or a bare "-" gives the default.
    // The trailing delimiter leaves no token.
    CTokenizer ints(" 12ab|ab|-5|+7|-|", "|");
    EXPECT_EQ(ints.NextInt(7), 12);
    EXPECT_EQ(ints.NextInt(7), 7);
    EXPECT_EQ(ints.NextInt(7), -5);
    EXPECT_EQ(ints.NextInt(0), 7);
    EXPECT_EQ(ints.NextInt(3), 3);
    EXPECT_FALSE(ints.HasMoreTokens());
    EXPECT_EQ(ints.NextInt(7), 7);

    CTokenizer longs("99999999999|x", "|");
    EXPECT_EQ(longs.NextLong(1), 99999999999L);
    EXPECT_EQ(longs.NextLong(1), 1);

    CTokenizer huge("99999999999|-99999999999", "|");
    // Values out of range clamp to INT_MAX and INT_MIN.
    EXPECT_EQ(huge.NextInt(0), INT_MAX);
    EXPECT_EQ(huge.NextInt(0), INT_MIN);
}

TEST(TokenizerTest, FloatsTakeACommaAsTheDecimalPoint)
{
    // A comma works as the decimal point, an exponent is read, and trailing letters are ignored.
    CTokenizer tokenizer("3,25|3.5|1e3x| -0,5|abc|", "|");
    EXPECT_DOUBLE_EQ(tokenizer.NextDouble(0), 3.25);
    EXPECT_FLOAT_EQ(tokenizer.NextFloat(0), 3.5f);
    EXPECT_DOUBLE_EQ(tokenizer.NextDouble(0), 1000.0);
    EXPECT_DOUBLE_EQ(tokenizer.NextDouble(0), -0.5);
    EXPECT_FLOAT_EQ(tokenizer.NextFloat(2.5f), 2.5f);
    EXPECT_DOUBLE_EQ(tokenizer.NextDouble(4.0), 4.0);
}

TEST(TokenizerTest, BoolsFromNumbersOrWords)
{
    struct Case
    {
        const char* token;
        bool def;
        bool expected;
    };
    // Nonzero numbers are true, and TRUE or False count in any case. Other words and an empty
    // token give the default.
    const Case cases[] = {
        {"TRUE", false, true}, {"2", false, true},     {"0", true, false},  {"yes", false, false},
        {"yes", true, true},   {"False", true, false}, {"-1", false, true}, {"", true, true},
    };
    for (const Case& c : cases) {
        CTokenizer tokenizer(c.token, "|");
        EXPECT_EQ(tokenizer.NextBool(c.def), c.expected) << c.token;
    }
}

TEST(TokenizerTest, SetTextRestartsAndSetDelimitersKeepsThePosition)
{
    CTokenizer tokenizer("a|b,c", "|");
    EXPECT_EQ(tokenizer.NextToken(), "a");
    // A new delimiter set applies from the current position, while SetText starts again from the
    // beginning.
    tokenizer.SetDelimiters(",");
    EXPECT_EQ(tokenizer.NextToken(), "b");
    EXPECT_EQ(tokenizer.NextToken(), "c");
    tokenizer.SetText("x,y");
    EXPECT_TRUE(tokenizer.HasMoreTokens());
    EXPECT_EQ(tokenizer.NextToken(), "x");
}
