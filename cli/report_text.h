#pragma once

#include <string>
#include <string_view>

namespace quillon::cli {

// `bytes` as valid UTF-8, for a JSON document. Valid UTF-8 is kept as it is. A byte that is
// not part of valid UTF-8 (a script saved in Latin-1 or Windows-1252, a unit's stray byte)
// becomes the character with the byte's number, as Latin-1 reads it: no byte is lost or
// merged into U+FFFD, and the document is always valid.
std::string as_utf8(std::string_view bytes);

}  // namespace quillon::cli
