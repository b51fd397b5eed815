/*
 * Reads through the base, keeps each file's style and raw text under its path, and returns the
 * text with its style taken out.
 */
#include "KestrelCore/Install/TextLayer.hpp"

namespace Kestrel {

std::optional<std::string> TextLayer::read(const std::string& path) const {
  std::optional<std::string> raw = base_->read(path);
  if (!raw) return std::nullopt;
  auto [text, style] = TextStyle::detect(*raw);
  styles_.insert_or_assign(path, style);
  originals_.insert_or_assign(path, std::move(*raw));
  return std::move(text);
}

}  // namespace Kestrel
