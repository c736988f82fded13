#include "host/PositionIndex.h"

#include <functional>
#include <iterator>
#include <vector>

namespace host {

namespace {

/// Reads characters of a text and counts them, so that a parser callback can tell how far
/// the parser has read.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = char const*;
  using reference = char const&;

  CountingIterator(char const* at, std::size_t* read) : at_(at), read_(read) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    ++*read_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(CountingIterator const& other) const { return at_ == other.at_; }

 private:
  char const* at_;
  std::size_t* read_;
};

/// Parser callback that maps each value's path to its start. Every event comes right after
/// the parser read the token it reports (a number one character beyond), and between two
/// tokens there is only whitespace, ':' and ','; so a value starts at the first other
/// character after where the previous event left off.
class Recorder {
 public:
  Recorder(std::string_view text, std::size_t const& read,
           std::unordered_map<std::string, std::size_t>& offsets)
      : text_(text), read_(read), offsets_(offsets) {}

  bool operator()(int, Json::parse_event_t event, Json& parsed) {
    using Event = Json::parse_event_t;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        frames_.push_back({doNoteValue(), event == Event::array_start, 0, {}});
        break;
      case Event::key:
        frames_.back().key = parsed.get<std::string>();
        break;
      case Event::value:
        doNoteValue();
        break;
      case Event::object_end:
      case Event::array_end:
        frames_.pop_back();
        break;
    }
    scanned_ = read_;
    return true;
  }

  /// Where the value the parser is reading now starts.
  std::size_t currentStart() const { return startAfter(scanned_); }

 private:
  struct Frame {
    JsonPointer path;
    bool array;
    std::size_t nextIndex;
    std::string key;
  };

  JsonPointer doNoteValue() {
    JsonPointer path = doChildPath();
    offsets_[path.to_string()] = currentStart();
    return path;
  }

  JsonPointer doChildPath() {
    if (frames_.empty()) return JsonPointer();
    Frame& parent = frames_.back();
    return parent.array ? parent.path / parent.nextIndex++ : parent.path / parent.key;
  }

  std::size_t startAfter(std::size_t from) const {
    if (from == 0 && text_.starts_with("\xEF\xBB\xBF")) from = 3;
    std::size_t const start = text_.find_first_not_of(" \t\r\n:,", from);
    return start == std::string_view::npos ? text_.size() : start;
  }

  std::string_view text_;
  std::size_t const& read_;
  std::unordered_map<std::string, std::size_t>& offsets_;
  std::vector<Frame> frames_;
  std::size_t scanned_ = 0;
};

/// nlohmann's message less its "[json.exception.…] " and "parse error at line L, column C: ".
std::string problemOf(nlohmann::json::exception const& e) {
  std::string_view problem = e.what();
  if (problem.starts_with("[json.exception.")) problem.remove_prefix(problem.find("] ") + 2);
  if (problem.starts_with("parse error")) problem.remove_prefix(problem.find(": ") + 2);
  return std::string(problem);
}

}  // namespace

PositionIndex PositionIndex::parsed(std::string_view text, Json& value) {
  PositionIndex index;
  std::size_t read = 0;
  Recorder recorder(text, read, index.offsets_);
  char const* const begin = text.data();
  try {
    value = Json::parse(CountingIterator(begin, &read),
                        CountingIterator(begin + text.size(), &read), std::ref(recorder));
  } catch (Json::parse_error const& e) {
    // `byte` counts the characters read, the last of which is where the parser gave up.
    throw SyntaxError(e.byte == 0 ? 0 : e.byte - 1, problemOf(e));
  } catch (Json::out_of_range const& e) {
    // A number too large for a double: the parser stops just after it.
    throw SyntaxError(recorder.currentStart(), problemOf(e));
  }
  return index;
}

std::size_t PositionIndex::offset(JsonPointer path) const {
  for (;;) {
    auto const found = offsets_.find(path.to_string());
    if (found != offsets_.end()) return found->second;
    if (path.empty()) return 0;
    path.pop_back();
  }
}

}  // namespace host
