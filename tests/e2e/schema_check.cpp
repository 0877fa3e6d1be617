/*
 * Validates a JSON file by running a short Python program in a child process and turning its
 * outcome into a string. The program gets the mode, the document and the schemas as arguments,
 * prints one line per violation and exits with 1 if there was one. An empty string stands for a
 * valid document, so each way of failing has to return some text.
 */
#include "tests/e2e/schema_check.h"

#include <QProcess>

namespace quillon::e2e {

namespace {

// A full path, so that another python3 found earlier on the PATH, which may lack the Debian
// package, is not used.
constexpr const char* kPython = "/usr/bin/python3";
constexpr int kLimitMs = 30000;

// Takes the schemas' own $id for the references between them, with the registry of newer
// python3-jsonschema releases or the resolver of older ones.
constexpr const char* kValidator = R"py(
import json, sys
try:
    from jsonschema import Draft202012Validator
except ImportError:
    sys.exit("python3-jsonschema is missing: run scripts/install-deps.sh "
             "(apt-get install python3-jsonschema)")
mode, document, *paths = sys.argv[1:]
schemas = [json.load(open(path, encoding="utf-8")) for path in paths]
for schema in schemas:
    Draft202012Validator.check_schema(schema)
checker = Draft202012Validator.FORMAT_CHECKER
try:
    from referencing import Registry, Resource
    registry = Registry().with_resources(
        [(schema["$id"], Resource.from_contents(schema)) for schema in schemas])
    validator = Draft202012Validator(schemas[0], registry=registry, format_checker=checker)
except ImportError:
    from jsonschema import RefResolver
    resolver = RefResolver.from_schema(schemas[0],
                                       store={schema["$id"]: schema for schema in schemas})
    validator = Draft202012Validator(schemas[0], resolver=resolver, format_checker=checker)
text = open(document, encoding="utf-8").read()
documents = [json.loads(line) for line in text.splitlines()] if mode == "lines" else [json.loads(text)]
if not documents:
    sys.exit("no document")
failed = False
for number, one in enumerate(documents, 1):
    for error in validator.iter_errors(one):
        failed = True
        print(number, "/".join(str(part) for part in error.absolute_path), ":", error.message)
sys.exit(1 if failed else 0)
)py";

}  // namespace

std::string schema_problems(const QString& document, const QStringList& schemas, bool json_lines) {
    QProcess python;
    python.start(
        kPython,
        QStringList{"-c", kValidator, json_lines ? "lines" : "document", document} + schemas);
    // An interpreter that does not start is told as a problem, so the calling test fails and does
    // not pass unchecked.
    if (!python.waitForStarted(5000)) {
        return std::string("cannot start ") + kPython + " to validate " + document.toStdString();
    }
    if (!python.waitForFinished(kLimitMs)) {
        // After the kill, the second wait lets the process end before its QProcess is destroyed.
        python.kill();
        python.waitForFinished(2000);
        return "the validator did not finish";
    }
    // The exit code counts only after a normal exit, so a crash is sorted out first.
    if (python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0) {
        return {};
    }
    const std::string said =
        (python.readAllStandardOutput() + python.readAllStandardError()).toStdString();
    // A failure without any output still needs a text, or the caller would take it for a valid
    // document.
    return said.empty() ? std::string("the validator failed") : said;
}

}  // namespace quillon::e2e
