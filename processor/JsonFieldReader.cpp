/*
 * Reads typed fields out of a parsed JSON object, with errors gathered in one ReadIssues that
 * several readers can share. The typed reads look the key up through find, check the var's type
 * and store the value last, so a failed read leaves the caller's scalar untouched. Since ok() asks
 * the shared issues, one failure silences the other readers on them too.
 */
#include "processor/JsonFieldReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "processor/StrictJson.h"

namespace morvanta {
namespace {

juce::String joined(const juce::String& path, const juce::String& text) {
  return path.isEmpty() ? text : path + ": " + text;
}

// Tests the stored type because a var would quietly convert a bool or a text to a number.
bool isNumber(const juce::var& value) { return value.isInt() || value.isInt64() || value.isDouble(); }

}  // namespace

bool ReadIssues::fail(const juce::String& path, const juce::String& reason) {
  if (!failed()) error = joined(path, reason);
  return false;
}

void ReadIssues::warn(const juce::String& path, const juce::String& text) {
  // The 101st warning is replaced by the closing notice, which raises the size past the limit, so
  // later ones are dropped silently.
  if (warnings.size() < maxWarnings)
    warnings.add(joined(path, text));
  else if (warnings.size() == maxWarnings)
    warnings.add("further warnings left out");
}

juce::String quotedForMessage(const juce::String& text) {
  constexpr int shown = 64;
  // Cut before escaping, so an escape sequence is never split; the escaped text may exceed 64
  // characters.
  const juce::String escaped = juce::JSON::escapeString(text.substring(0, shown));
  return "\"" + escaped + (text.length() > shown ? "...\"" : "\"");
}

juce::String childPath(const juce::String& parent, const char* key) {
  return parent.isEmpty() ? juce::String(key) : parent + "." + key;
}

juce::String elementPath(const juce::String& parent, int index) { return parent + "[" + juce::String(index) + "]"; }

bool readNumberValue(const juce::var& value, const juce::String& path, ReadIssues& issues, double& out) {
  if (!isNumber(value)) return issues.fail(path, "expected a number");
  const double number = static_cast<double>(value);
  if (!std::isfinite(number)) return issues.fail(path, "not a finite number");
  out = number;
  return true;
}

// Keeps a bare pointer to the value's object and a reference to the issues; both must outlive the
// reader.
JsonFieldReader::JsonFieldReader(const juce::var& value, juce::String path, ReadIssues& issues)
    : object_(value.getDynamicObject()), path_(std::move(path)), issues_(issues) {
  if (!value.isObject() || object_ == nullptr) {
    object_ = nullptr;
    issues_.fail(path_, "expected an object");
  }
}

bool JsonFieldReader::has(const char* key) const { return find(key) != nullptr; }

const juce::var* JsonFieldReader::find(const char* key) const {
  if (object_ == nullptr || !ok()) return nullptr;
  return object_->getProperties().getVarPointer(juce::Identifier(key));
}

bool JsonFieldReader::readString(const char* key, juce::String& out, int maxLength) {
  const juce::var* value = find(key);
  // find also answers null after a failure, so ok() is asked before null may be taken as a missing
  // key.
  if (!ok()) return false;
  if (value == nullptr) return true;
  if (!value->isString()) return fail(key, "expected a string");
  const auto text = joinSurrogatePairs(value->toString());
  if (!text) return fail(key, "not valid Unicode text");
  if (maxLength >= 0 && text->length() > maxLength)
    return fail(key, "longer than " + juce::String(maxLength) + " characters");
  out = *text;
  return true;
}

bool JsonFieldReader::readBool(const char* key, bool& out) {
  const juce::var* value = find(key);
  if (!ok()) return false;
  if (value == nullptr) return true;
  if (!value->isBool()) return fail(key, "expected true or false");
  out = static_cast<bool>(*value);
  return true;
}

bool JsonFieldReader::readNumber(const char* key, double& out) {
  const juce::var* value = find(key);
  if (!ok()) return false;
  return value == nullptr || readNumberValue(*value, pathOf(key), issues_, out);
}

bool JsonFieldReader::readInteger(const char* key, juce::int64& out) {
  const juce::var* value = find(key);
  if (!ok()) return false;
  if (value == nullptr) return true;
  // A double is refused even when whole: 3.0 fails, 3 passes.
  if (!value->isInt() && !value->isInt64()) return fail(key, "expected a whole number");
  out = static_cast<juce::int64>(*value);
  return true;
}

bool JsonFieldReader::readArray(const char* key, const juce::Array<juce::var>*& out) {
  // Cleared first, so a missing key and a failure both leave null; an answer of true alone doesn't
  // prove that an array is there.
  out = nullptr;
  const juce::var* value = find(key);
  if (!ok()) return false;
  if (value == nullptr) return true;
  if (!value->isArray()) return fail(key, "expected an array");
  // Points into the parsed document, which must stay alive and unchanged while the array is used.
  out = value->getArray();
  return true;
}

bool JsonFieldReader::readObject(const char* key, const juce::var*& out) {
  out = nullptr;
  const juce::var* value = find(key);
  if (!ok()) return false;
  if (value == nullptr) return true;
  if (!value->isObject() || value->getDynamicObject() == nullptr) return fail(key, "expected an object");
  out = value;
  return true;
}

// Looks at object_ and not at ok(), so unknown keys are still reported after a failed read.
void JsonFieldReader::warnUnknownKeys(std::initializer_list<const char*> known) const {
  if (object_ == nullptr) return;
  const auto& properties = object_->getProperties();
  for (int i = 0; i < properties.size(); ++i) {
    const juce::String name = properties.getName(i).toString();
    if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; }))
      issues_.warn(path_.isEmpty() ? quotedForMessage(name) : path_ + "." + quotedForMessage(name),
                   "unknown key, ignored");
  }
}

}  // namespace morvanta
