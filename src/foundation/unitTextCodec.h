// Conversions between the Windows-1252 bytes of the data and the repository and the UTF-8 text of the
// windows.
#pragma once

#include <string>
#include <string_view>

//! Windows-1252 bytes as UTF-8. Bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become
//! the control characters of the same number, so that every byte survives a round trip.
std::string Win1252ToUtf8(std::string_view Bytes);

//! UTF-8 text as Windows-1252 bytes; a character the code page cannot hold becomes '?', and so does each byte
//! of a malformed UTF-8 sequence.
std::string Utf8ToWin1252(std::string_view Text);
