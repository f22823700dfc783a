// The test by which the text editor decides whether a file's bytes are
// UTF-8 and switches the editor to code page 65001 for them.
#pragma once

// True when the bytes are well-formed UTF-8 in their lead and continuation
// pattern and at least one of them is 0x80 or above: plain ASCII, an empty
// text and a lone Latin-1 letter all give false. Overlong forms, surrogates
// and values above U+10FFFF are not looked for.
bool IsUtf8Text(const char* bytes, int length);
