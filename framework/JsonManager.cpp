/*
 * Converts between JSON text and generic values. Parse turns the library's errors into JsonError,
 * and Dump gives the other functions one compact output form.
 */
#include "framework/JsonManager.h"

namespace pq {

std::string JsonValue::ToString() const {
  // Without quotes, so the string "5" and the number 5 give the same text.
  if (value_.is_string()) return value_.get<std::string>();
  return JsonManager::Dump(value_);
}

Json JsonManager::Parse(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw JsonError(e.what());
  }
}

std::string JsonManager::Dump(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonManager::DicToJson(const OrderedDict<std::string, std::string>& content) {
  Json j = Json::object();
  for (const auto& [key, value] : content) j[key] = value;
  return Dump(j);
}

std::string JsonManager::DicToJson(const std::map<std::string, std::string>& content) {
  Json j = Json::object();
  for (const auto& [key, value] : content) j[key] = value;
  return Dump(j);
}

OrderedDict<std::string, JsonValue> JsonManager::JsonToDictionary(const std::string& json) {
  Json j = Parse(json);
  // Needed because items() also walks arrays, with indexes as keys: [7] would otherwise become a
  // dictionary with "0" mapped to 7.
  if (!j.is_object()) throw JsonError("expected a JSON object, got " + std::string(j.type_name()));
  OrderedDict<std::string, JsonValue> out;
  for (auto& [key, value] : j.items()) out.Add(key, JsonValue(value));
  return out;
}

}  // namespace pq
