/*
 * Keeps one named value in a shared-memory block and checks it on the way in. Writing runs
 * Validate first and touches the block only when it passes; reading copies the text out and, for
 * GetJson, parses that private copy. Since other programs write the same block, a reader cannot
 * count on Validate having run and does its own bounding and parsing. Without a mapped block,
 * reads and writes return false and Clear does nothing.
 */
#include "foundation/CZTExternalConfigItem.h"

#include <cstring>
#include <regex>

#include "foundation/json_text.h"
#include "foundation/string_helpers.h"

namespace {

bool ParseJson(const std::string& text, Json::Value& value, std::string* error) {
  Json::CharReaderBuilder builder;
  // Outside text: deep nesting would otherwise run the parser out of stack.
  builder["stackLimit"] = 64;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  std::string errors;
  Json::Value parsed;
  if (!ParseOutsideJson(builder, text.data(), text.data() + text.size(), &parsed, &errors)) {
    if (error) *error = errors;
    return false;
  }
  // Assigned only after a full parse, so the caller's value is unchanged on failure.
  value = parsed;
  return true;
}

}  // namespace

CZTExternalConfigItem::CZTExternalConfigItem(const std::string& name, const std::string& expression,
                                             const std::string& description, int maxLength, bool readOnly,
                                             Kind kind)
    : m_name(name),
      m_expression(expression),
      m_description(description),
      m_maxLength(maxLength < 1 ? kDefaultMaxLength : maxLength),
      m_readOnly(readOnly),
      m_kind(kind) {
  // Uses m_maxLength, not the argument, so that a length below 1 already has its default. The
  // result is not checked here; IsMapped answers for it later.
  m_block = std::make_unique<CSharedMemory>(CSharedMemory::kScopeAny, AnsiToWide(kBlockPrefix + name),
                                            static_cast<size_t>(m_maxLength));
}

bool CZTExternalConfigItem::GetValue(std::string& value) const {
  if (!IsMapped()) return false;
  // The block is shared with other programs: one copy, bounded by its size, whatever they wrote.
  const char* payload = reinterpret_cast<const char*>(m_block->GetPayload());
  value.assign(payload, strnlen(payload, m_block->GetPayloadSize()));
  return true;
}

bool CZTExternalConfigItem::GetJson(Json::Value& value) const {
  std::string text;
  if (!GetValue(text)) return false;
  Json::Value parsed;
  if (!ParseJson(text, parsed, nullptr)) return false;
  // An empty object or array counts as no value here, although Validate lets it be written.
  if (!(parsed.isObject() || parsed.isArray()) || parsed.empty()) return false;
  value = parsed;
  return true;
}

// The checks run from cheap to costly, and the length check bounds what the regex and the JSON
// parser get. The error texts give the item, sizes and pattern but not the value; keep it so,
// since CZTExternalConfig::SetValue logs them.
bool CZTExternalConfigItem::Validate(const std::string& value, std::string& error) const {
  if (value.size() >= static_cast<size_t>(m_maxLength)) {
    error = m_name + ": value of " + std::to_string(value.size()) + " bytes is longer than the " +
            std::to_string(m_maxLength - 1) + " bytes the item holds";
    return false;
  }
  // Readers stop at the first NUL, so anything behind one would be lost silently.
  if (value.find('\0') != std::string::npos) {
    error = m_name + ": value holds a NUL character";
    return false;
  }
  if (!m_expression.empty()) {
    try {
      // The whole value must match. An empty value fails a pattern such as "^[0-9]{9}$", so such
      // an item is emptied with Clear, not with SetValue.
      if (!std::regex_match(value, std::regex(m_expression))) {
        error = m_name + ": value does not match " + m_expression;
        return false;
      }
    } catch (const std::regex_error&) {
      error = m_name + ": bad expression " + m_expression;
      return false;
    }
  }
  if (m_kind == kJson && !value.empty()) {
    Json::Value parsed;
    std::string why;
    if (!ParseJson(value, parsed, &why) || !(parsed.isObject() || parsed.isArray())) {
      error = m_name + ": value is not a JSON object or array";
      return false;
    }
  }
  return true;
}

bool CZTExternalConfigItem::SetValue(const std::string& value, std::string& error) {
  if (!IsMapped()) {
    error = m_name + ": shared memory block is missing";
    return false;
  }
  if (!Validate(value, error)) return false;
  uint8_t* payload = m_block->GetPayload();
  std::memcpy(payload, value.data(), value.size());
  // Clears what a longer earlier value left behind and supplies the NUL. The length cannot wrap as
  // long as the payload has at least m_maxLength bytes, because Validate has kept the value
  // shorter than that.
  std::memset(payload + value.size(), 0, m_block->GetPayloadSize() - value.size());
  return true;
}

void CZTExternalConfigItem::Clear() {
  if (IsMapped()) std::memset(m_block->GetPayload(), 0, m_block->GetPayloadSize());
}
