#include "bridge/StdioFramer.hpp"

namespace Kestrel {

namespace {

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

StdioFramer::StdioFramer(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}

// A line is the buffered head (possibly empty) followed by `rest`; it is
// copied out once, straight into the result.
void StdioFramer::finishLine(std::string_view head, std::string_view rest,
                             std::vector<std::string>& lines) {
  if (discarding_) {
    discarding_ = false;
    ++discardedLines_;
    return;
  }
  if (head.size() + rest.size() > maxLineBytes_) {
    ++discardedLines_;
    return;
  }
  std::size_t length = head.size() + rest.size();
  char last = !rest.empty() ? rest.back() : (!head.empty() ? head.back() : '\0');
  if (length > 0 && last == '\r') {
    --length;
    if (!rest.empty()) rest.remove_suffix(1); else head.remove_suffix(1);
  }
  if (isBlank(head) && isBlank(rest)) return;
  std::string line;
  line.reserve(length);
  line.append(head);
  line.append(rest);
  lines.push_back(std::move(line));
}

std::vector<std::string> StdioFramer::push(std::string_view bytes) {
  std::vector<std::string> lines;
  // Only the new bytes are searched: the buffer never holds a line feed.
  std::size_t start = 0;
  for (std::size_t feed = bytes.find('\n'); feed != std::string_view::npos;
       feed = bytes.find('\n', start)) {
    std::string_view rest = bytes.substr(start, feed - start);
    if (start == 0) {
      finishLine(buffer_, rest, lines);
      buffer_.clear();
    } else {
      finishLine({}, rest, lines);
    }
    start = feed + 1;
  }
  std::string_view tail = bytes.substr(start);
  if (discarding_) return lines;
  if (buffer_.size() + tail.size() > maxLineBytes_) {
    // Release the memory now rather than when the line feed finally comes.
    std::string().swap(buffer_);
    discarding_ = true;
    return lines;
  }
  buffer_.append(tail);
  return lines;
}

std::size_t StdioFramer::takeDiscardedLines() {
  const std::size_t count = discardedLines_;
  discardedLines_ = 0;
  return count;
}

std::string StdioFramer::frame(std::string_view message) {
  std::string framed;
  framed.reserve(message.size() + 1);
  framed.append(message);
  framed.push_back('\n');
  return framed;
}

}  // namespace Kestrel
