// What the communications window's memos show of a text received or sent.
// Texts are bytes; the memos show them as UTF-8 where they are well-formed
// UTF-8, and every other byte as the Latin-1 character of the same number, so
// a text in either encoding, or in a mix of both, reads as it was written and
// no byte is lost. A memo shows at most the first 16 KiB of a text: laying out
// a memo costs far more than answering a message.
//
// Pure code: no Qt. The window turns the UTF-16 text into its memo's text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most bytes of a text a memo shows.
inline constexpr std::size_t kMaxMemo = 16 * 1024;

// The first kMaxMemo bytes of the text, or fewer where the cut would split a
// well-formed UTF-8 sequence, which is then left out whole. A view into texto.
std::string_view recorte_memo(std::string_view texto);

// The bytes as the memo shows them, in UTF-16.
std::u16string texto_memo(std::string_view texto);
