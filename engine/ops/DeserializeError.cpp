/*
 * Turns a load error into readable text. describe gives a fixed phrase for the code, and message
 * adds the byte offset and, where there is one, the path of the node.
 */
#include "engine/ops/DeserializeError.h"

namespace morvanta {

// The returned text is a string literal, so callers must not free it and may keep the pointer.
const char* describe(DeserializeErrorCode code) {
  // A new code needs its own case here, otherwise it is reported as an unknown error.
  switch (code) {
    case DeserializeErrorCode::kNone:
      return "ok";
    case DeserializeErrorCode::kFileTooLarge:
      return "file too large";
    case DeserializeErrorCode::kTruncated:
      return "truncated";
    case DeserializeErrorCode::kBadMagic:
      return "not a model file (bad magic)";
    case DeserializeErrorCode::kUnsupportedVersion:
      return "unsupported version";
    case DeserializeErrorCode::kReservedNotZero:
      return "reserved header word not zero";
    case DeserializeErrorCode::kNameTooLong:
      return "node name too long";
    case DeserializeErrorCode::kLengthPastEnd:
      return "length past the end of the file";
    case DeserializeErrorCode::kChildCountTooLarge:
      return "child count too large for the bytes left";
    case DeserializeErrorCode::kNonzeroPadding:
      return "padding byte not zero";
    case DeserializeErrorCode::kTooDeep:
      return "nodes nested too deep";
    case DeserializeErrorCode::kTooManyNodes:
      return "too many nodes";
    case DeserializeErrorCode::kTrailingBytes:
      return "trailing bytes after the root node";
    case DeserializeErrorCode::kUnknownKey:
      return "unknown key";
    case DeserializeErrorCode::kFactoryRejected:
      return "parameters rejected";
    case DeserializeErrorCode::kBindFailed:
      return "children rejected";
    case DeserializeErrorCode::kOutOfMemory:
      return "out of memory";
  }
  // Reached for a number that matches no enumerator, such as 99 cast to the enum.
  return "unknown error";
}

std::string DeserializeError::message() const {
  std::string text = describe(code);
  // Success has no position to report, so the text is just "ok".
  if (code == DeserializeErrorCode::kNone) return text;
  text += " at byte " + std::to_string(offset);
  // Header errors have no path, so a bad magic at offset 0 reads "not a model file (bad magic) at
  // byte 0".
  if (!path.empty()) text += " (" + path + ")";
  return text;
}

}  // namespace morvanta
