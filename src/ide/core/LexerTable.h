// The editor's table of file extensions and the Scintilla lexers they
// select. The editor window looks a file's lexer up here when it loads it;
// the table is fixed and owned by no one.
#pragma once

#include <wx/string.h>

// One row: extensions separated by "|", and the lexer id (the number given
// to SCI_SETLEXER) that they select.
struct LexerTableRow
{
    const char* extensions;
    int lexer;
};

// The rows in lookup order; the first row that lists an extension wins.
extern const LexerTableRow kLexerTable[40];

// Lexer 1, "null": colours nothing. Chosen for an extension in no row.
constexpr int kNullLexer = 1;
// Lexer 4, "hypertext": HTML with embedded scripts and PHP.
constexpr int kHypertextLexer = 4;
// Lexer 17, "conf": php.ini and other configuration files.
constexpr int kConfLexer = 17;

// The lexer for an extension given without its dot, compared without regard
// to case; kNullLexer when no row lists it.
int LexerForExtension(const wxString& extension);
