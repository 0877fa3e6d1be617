#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace quillon::e2e {

// Validates a JSON document against the first of `schemas` (the others are the schemas it
// refers to), with Debian's python3-jsonschema; with `json_lines`, each line of the file is
// a document. Empty when valid; otherwise what the validator said.
std::string schema_problems(const QString& document, const QStringList& schemas,
                            bool json_lines = false);

}  // namespace quillon::e2e
