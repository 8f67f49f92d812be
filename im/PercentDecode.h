// The program's percent-decoder, for the payload of the IM message extension and the texts of the
// agent list and the chat records that carry the same encoding.
#pragma once

#include <string>

// "+" becomes a blank, "%" and two hexadecimal digits the byte they spell; a "%" without two
// digits after it is dropped and the scan goes on with the next byte. With utf8 the decoded bytes
// are read as UTF-8 and given back as whole UTF-8 characters: a byte that does not start a
// character, and a sequence that is malformed or cut off by the end of the text (its lead byte
// with the continuation bytes it has), each give one "?". Without utf8 the decoded bytes are returned as they are.
std::string PercentDecode(const std::string& text, bool utf8);
