#pragma once

#include <ostream>

#include "MadDocument.h"

namespace orbel {

// Writes the document as one line of JSON. Names are decoded byte for byte as
// Latin-1; finite numbers are the shortest decimal text that reads back to the
// same float or double; infinities and NaN are the strings "Infinity",
// "-Infinity" and "NaN".
void WriteDocumentJson(const MadDocument& doc, std::ostream& out);

}  // namespace orbel
