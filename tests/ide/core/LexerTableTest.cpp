/*
 * Checks that LexerForExtension finds an extension in kLexerTable without regard to letter case.
 * The first row that lists it wins, and an unknown or empty extension gives lexer 1.
 */
#include "ide/core/LexerTable.h"

#include <gtest/gtest.h>

TEST(LexerTableTest, ExtensionsSelectTheFirstRowThatListsThem)
{
    struct Case
    {
        const char* extension;
        int lexer;
    };
    const Case cases[] = {
        {"PHP", 4},  {"php", 4}, {"Php", 4},   {"php5", 1},   {"php3", 4}, {"mak", 3}, {"iface", 11},
        {"e", 23},   {"cpp", 3}, {"inc", 18},  {"js", 3},     {"css", 38}, {"xsl", 5}, {"", 1},
        {"htm", 4},  {"asp", 4}, {"conf", 17}, {"xcode", 13}, {"src", 41}, {"em", 41}, {"ini", 1},
        {"txt", 1},  {"htd", 1}, {"tmpl", 1},  {"asa", 1},    {"url", 1},  {"py", 2},  {"f77", 37},
        {"c|cc", 1}, {"ph", 1},  {"hp", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LexerForExtension(c.extension), c.lexer) << c.extension;
}

TEST(LexerTableTest, EveryRowIsReachableThroughSomeExtensionExceptTheShadowedOnes)
{
    // Rows 23 ("e") and 34 ("cpp") repeat an earlier row's only extension.
    int reachable = 0;
    for (const LexerTableRow& row : kLexerTable) {
        // Only the first and last extension of each row are tried; "c|cc" mapping to 1 shows a
        // whole list is not matched as one extension.
        wxString first = wxString(row.extensions).BeforeFirst('|');
        wxString last = wxString(row.extensions).AfterLast('|');
        if (LexerForExtension(first) == row.lexer || LexerForExtension(last) == row.lexer)
            ++reachable;
    }
    EXPECT_EQ(reachable, 38);
}
