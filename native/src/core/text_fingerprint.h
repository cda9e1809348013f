// The mark of a file's text that a read hands the page and a write is given back,
// so that the write can tell whether the file still holds what was read.
//
// The page holds a text as UTF-16, so the mark is taken over its UTF-16 units and
// the page works it out without converting anything: the number of units, ":",
// then two 32-bit hashes in hexadecimal. Another program's write that leaves the
// text as long as it was and both hashes as they were is not to be expected by
// chance (the page computes the same in frontend/js/painel-controle.js).
#pragma once

#include <string>
#include <string_view>

namespace qoa::core {

// `utf8` must be valid UTF-8 (as every text read whole is).
std::string text_fingerprint(std::string_view utf8);

}  // namespace qoa::core
