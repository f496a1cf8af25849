#include "platform/sharedBytes.h"

#include <utility>

#include "platform/mappedFile.h"

namespace chaffsift {

sharedBytes sharedBytes::of(std::string text) {
  auto kept = std::make_shared<const std::string>(std::move(text));
  const std::string_view view(*kept);
  return {std::move(kept), view};
}

sharedBytes sharedBytes::mapped(const std::string& name, const char* kind) {
  auto file = std::make_shared<mappedFile>();
  if (!file->open(name, kind, mappedFile::RefuseLink)) {
    return {};
  }
  const std::string_view view(file->data(), file->size());
  return {std::move(file), view};
}

}  // namespace chaffsift
