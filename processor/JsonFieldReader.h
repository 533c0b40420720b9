#pragma once

// Typed reading of the fields of one parsed JSON object, for the document and
// record readers. Every value must have the JSON type the writer writes for
// it (a text is never read as a number, nor a number as a bool); the first
// wrong value is recorded in the shared ReadIssues as
// "<key path>: <reason>", e.g. "voice.waypoints[0].x: expected a number",
// and every read after it answers false. A missing key leaves the caller's
// default in place. Keys the reader does not know give a warning.

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace morvanta {

// The first error of a read and its warnings ("<key path>: <text>").
struct ReadIssues {
  static constexpr int maxWarnings = 100;  // a further one says that more were left out

  juce::String error;
  juce::StringArray warnings;

  bool failed() const { return error.isNotEmpty(); }
  // Records the error (the first one stays) and answers false.
  bool fail(const juce::String& path, const juce::String& reason);
  void warn(const juce::String& path, const juce::String& text);
  juce::Result result() const { return failed() ? juce::Result::fail(error) : juce::Result::ok(); }
};

// Text from a file, for a message: quoted, escaped as in JSON and cut after
// 64 characters.
juce::String quotedForMessage(const juce::String& text);

// "parent.key", or "key" at the top.
juce::String childPath(const juce::String& parent, const char* key);
// "parent[index]".
juce::String elementPath(const juce::String& parent, int index);

class JsonFieldReader {
 public:
  // Fails (path: "expected an object") unless `value` is an object.
  JsonFieldReader(const juce::var& value, juce::String path, ReadIssues& issues);

  bool ok() const { return !issues_.failed(); }
  const juce::String& path() const { return path_; }
  juce::String pathOf(const char* key) const { return childPath(path_, key); }
  ReadIssues& issues() const { return issues_; }

  bool has(const char* key) const;
  // The raw value, or null when the key is missing (or after a failure).
  const juce::var* find(const char* key) const;

  // Each answers false after recording an error; a missing key answers true
  // and leaves `out` as it was.
  // A string of at most maxLength characters, in valid Unicode.
  bool readString(const char* key, juce::String& out, int maxLength = -1);
  bool readBool(const char* key, bool& out);
  // A finite number (integer or not).
  bool readNumber(const char* key, double& out);
  // A JSON integer (no point, no exponent).
  bool readInteger(const char* key, juce::int64& out);
  // An array, or an object; `out` is set to null when the key is missing.
  bool readArray(const char* key, const juce::Array<juce::var>*& out);
  bool readObject(const char* key, const juce::var*& out);

  // Records "path.key: missing" and answers false.
  bool failMissing(const char* key) { return fail(key, "missing"); }
  bool fail(const char* key, const juce::String& reason) { return issues_.fail(pathOf(key), reason); }
  // Warns about every key not among `known`.
  void warnUnknownKeys(std::initializer_list<const char*> known) const;

 private:
  juce::DynamicObject* object_ = nullptr;
  juce::String path_;
  ReadIssues& issues_;
};

// The same checks for a value that is not a field (an array element).
bool readNumberValue(const juce::var& value, const juce::String& path, ReadIssues& issues, double& out);

}  // namespace morvanta
