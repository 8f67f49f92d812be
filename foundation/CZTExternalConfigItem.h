// One external-control item: a named value that agentdesk, customerdesk, linkservice and an
// outside caller share through a shared-memory block "QZXAPI_<name>". The value is narrow text
// (JSON in UTF-8 for the JSON items), NUL-terminated inside the block.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "foundation/CSharedMemory.h"

class CZTExternalConfigItem {
 public:
  enum Kind { kText = 1, kJson = 2 };
  static constexpr int kDefaultMaxLength = 32;
  static constexpr const char* kBlockPrefix = "QZXAPI_";

  // maxLength is the block's payload in bytes (below 1 means kDefaultMaxLength); a value takes
  // at most maxLength - 1 bytes so that its NUL always fits.
  CZTExternalConfigItem(const std::string& name, const std::string& expression, const std::string& description,
                        int maxLength, bool readOnly, Kind kind);

  const std::string& GetName() const { return m_name; }
  const std::string& GetExpression() const { return m_expression; }
  const std::string& GetDescription() const { return m_description; }
  int GetMaxLength() const { return m_maxLength; }
  // Read-only for outside callers; agentdesk itself writes such items.
  bool IsReadOnly() const { return m_readOnly; }
  Kind GetKind() const { return m_kind; }
  bool IsMapped() const { return m_block && m_block->GetPayload(); }

  // The text up to the first NUL (never past the block); false when the block is missing.
  bool GetValue(std::string& value) const;
  // The text parsed as JSON (comments allowed): true only for an array or object with at least
  // one element or member.
  bool GetJson(Json::Value& value) const;

  // Whether the value may be written: it must fit, match the expression (when there is one) and,
  // for a JSON item, be empty or a JSON object or array. error tells why not.
  bool Validate(const std::string& value, std::string& error) const;
  // Validates, then writes the value with its NUL and zeroes the rest of the block. A value that
  // fails is refused as a whole; nothing is written then.
  bool SetValue(const std::string& value, std::string& error);
  // Empties the item.
  void Clear();

 private:
  std::string m_name;
  std::string m_expression;
  std::string m_description;
  int m_maxLength;
  bool m_readOnly;
  Kind m_kind;
  std::unique_ptr<CSharedMemory> m_block;
};
