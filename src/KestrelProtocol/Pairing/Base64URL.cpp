/*
 * Turns bytes into unpadded base64url by rewriting the output of standard base64.
 */
#include "KestrelProtocol/Pairing/Base64URL.hpp"

#include "KestrelProtocol/Support/Base64.hpp"

namespace Kestrel::Base64URL {

std::string encodeUnpadded(std::string_view bytes) {
  std::string text = Base64::encode(bytes);
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

}  // namespace Kestrel::Base64URL
