#pragma once

#include <cstdint>
#include <string>

namespace morvanta {

// Why a model file was refused. The values are stable: the registry's status
// word holds them and MODEL_FORMAT.md lists them.
enum class DeserializeErrorCode : std::int32_t {
  kNone = 0,
  kFileTooLarge = 1,        // over the size cap
  kTruncated = 2,           // a header field or length word runs past the end
  kBadMagic = 3,            // not "NODETREE"
  kUnsupportedVersion = 4,  // a version other than 1
  kReservedNotZero = 5,     // the header's reserved word
  kNameTooLong = 6,         // nameLength above 255
  kLengthPastEnd = 7,       // a name, params or blob longer than the bytes left
  kChildCountTooLarge = 8,  // more children than the bytes left could hold
  kNonzeroPadding = 9,      // a padding byte is not 0
  kTooDeep = 10,            // nodes nested deeper than the cap
  kTooManyNodes = 11,       // more records than the cap
  kTrailingBytes = 12,      // bytes after the root record
  kUnknownKey = 13,         // no factory registered under the key
  kFactoryRejected = 14,    // the factory refused the parameter block
  kBindFailed = 15,         // bindChildren answered false
  kOutOfMemory = 16,        // an allocation failed while building
};

// A short fixed text per code ("unknown key", ...).
const char* describe(DeserializeErrorCode code);

struct DeserializeError {
  DeserializeErrorCode code = DeserializeErrorCode::kNone;
  // Byte offset in the file of the field or record at fault.
  std::uint64_t offset = 0;
  // The node at fault, as "root/2/0 (LinearNode)": child indices from the
  // root and the node's key; empty for header errors.
  std::string path;

  bool failed() const { return code != DeserializeErrorCode::kNone; }
  // "unknown key at byte 1234 (root/2/0 (FooNode))".
  std::string message() const;
};

}  // namespace morvanta
