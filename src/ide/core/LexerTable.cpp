#include "ide/core/LexerTable.h"

#include "ide/core/Tokenizer.h"
#include "platform/Text.h"

// Some rows can never be reached ("mak" of row 10, "e" of row 23, "cpp" of
// row 34): an earlier row lists the same extension. The order is kept so
// that each file keeps the colouring it has always had.
const LexerTableRow kLexerTable[40] = {
    {"py", 2},
    {"c|cc|cpp|cxx|cs|h|hh|hpp|hxx|sma|dlg|rc|rc2|idl|odl|mak|js|java", 3},
    {"htm|html|shtml|htt|cfm|tpl|hta", 4},
    {"xml|gcl|xsl|svg|xul|xsd|dtd|xslt|axl", 5},
    {"pl|pm|cgi|pod", 6},
    {"sql|spec|body|sps|spb|sf|sp", 7},
    {"vb|bas|frm|cls|ctl|pag|dsr|dob", 8},
    {"properties", 9},
    {"err", 10},
    {"iface|mak", 11},
    {"bat|cmd|nt", 12},
    {"xcode", 13},
    {"tex|sty", 14},
    {"lua", 15},
    {"diff", 16},
    {"conf", 17},
    {"pas|inc|pp", 18},
    {"ave", 19},
    {"ada|ads|adb", 20},
    {"lsp|lisp|scm|smd|ss", 21},
    {"rb", 22},
    {"e", 23},
    {"e", 24},
    {"tcl", 25},
    {"tab|spf", 26},
    {"ant", 27},
    {"vbs|dsm", 28},
    {"asp|aspx", 4},
    {"php|php3|php4", 4},
    {"bc|cln", 31},
    {"m", 32},
    {"sol", 33},
    {"asm", 34},
    {"cpp", 35},
    {"f|for|f90|f95", 36},
    {"f77", 37},
    {"css", 38},
    {"pov", 39},
    {"lt|lot", 40},
    {"src|em", 41},
};

int LexerForExtension(const wxString& extension)
{
    for (const LexerTableRow& row : kLexerTable) {
        CTokenizer tokenizer(row.extensions, "|");
        while (tokenizer.HasMoreTokens()) {
            if (platform::EqualsNoCase(tokenizer.NextToken(), extension))
                return row.lexer;
        }
    }
    return kNullLexer;
}
