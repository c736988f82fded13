#include "host/json/JsonText.h"

#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "host/json/InputError.h"

namespace host::JsonText {

namespace {

constexpr std::size_t quotedMax = 40;

/// Reads characters of a text and counts them, so that a SAX handler can tell how far the
/// parser has read.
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

/// nlohmann's message less its "[json.exception.…] " and "parse error at line L, column C: ",
/// with a long "last read" cut to its end, where the fault is.
std::string problemOf(std::exception const& e) {
  std::string_view problem = e.what();
  if (problem.starts_with("[json.exception.")) problem.remove_prefix(problem.find("] ") + 2);
  if (problem.starts_with("parse error")) problem.remove_prefix(problem.find(": ") + 2);
  std::string out(problem);
  constexpr std::string_view lastRead = "; last read: '";
  std::size_t const quoted = out.find(lastRead);
  if (quoted != std::string::npos) {
    std::size_t const from = quoted + lastRead.size();
    std::size_t const length = out.size() - from - 1;  // less the closing quote
    if (length > quotedMax) {
      std::size_t keep = out.size() - 1 - quotedMax;
      while (keep < out.size() && (static_cast<unsigned char>(out[keep]) & 0xC0U) == 0x80U) ++keep;
      out = out.substr(0, from) + "..." + out.substr(keep);
    }
  }
  return out;
}

/// What every SAX handler here shares: where a value starts, and how deep the parser is.
/// Every event comes right after the parser read the token it reports (a number one character
/// beyond), and between two tokens there is only whitespace, ':' and ','; so a value starts at
/// the first other character after where the previous event left off.
class Reader {
 public:
  Reader(std::string_view text, std::size_t const& read) : text_(text), read_(read) {}

  /// Where the token the parser reports now starts.
  std::size_t currentStart() const {
    std::size_t from = scanned_;
    if (from == 0 && text_.starts_with("\xEF\xBB\xBF")) from = 3;
    std::size_t const start = text_.find_first_not_of(" \t\r\n:,", from);
    return start == std::string_view::npos ? text_.size() : start;
  }
  /// Called once an event is handled.
  void doScanned() { scanned_ = read_; }

  [[noreturn]] void doFail(std::size_t position, std::exception const& ex) const {
    auto const* parseError = dynamic_cast<nlohmann::json::parse_error const*>(&ex);
    // A parse error's `byte` counts the characters read, the last of which is where the parser
    // gave up; a number too large for a double stops the parser just after it.
    std::size_t const offset = parseError ? (position == 0 ? 0 : position - 1) : currentStart();
    throw SyntaxError(offset, problemOf(ex));
  }

 protected:
  std::string_view text_;

 private:
  std::size_t const& read_;
  std::size_t scanned_ = 0;
};

/// Builds the value, refusing what JSON's grammar allows but a state file cannot mean.
class Builder : public Reader {
 public:
  Builder(std::string_view text, std::size_t const& read, bool (*stop)(), Settle const* settle)
      : Reader(text, read), stop_(stop), settle_(settle) {}

  Json& root() { return root_; }

  bool null() { return doValue(Json()); }
  bool boolean(bool v) { return doValue(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return doValue(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return doValue(Json(v)); }
  bool number_float(Json::number_float_t v, std::string const&) { return doValue(Json(v)); }
  bool string(std::string& v) { return doValue(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return doValue(Json(std::move(v))); }
  bool start_object(std::size_t) { return doOpen(Json::object()); }
  bool start_array(std::size_t) { return doOpen(Json::array()); }
  bool end_object() { return doClose(); }
  bool end_array() { return doClose(); }
  bool key(std::string& k) {
    auto& members = open_.back()->get_ref<Json::object_t&>();
    // The key is moved only when it is new, so a duplicate can still be named.
    auto const [at, added] = members.emplace(std::move(k), Json());
    if (!added) throw SyntaxError(currentStart(), "duplicate key " + jsonQuoted(k) + " in an object");
    member_ = &at->second;
    if (open_.size() <= settleDepth) keys_[open_.size() - 1] = &at->first;
    doScanned();
    return true;
  }
  bool parse_error(std::size_t position, std::string const&, nlohmann::detail::exception const& ex) {
    doFail(position, ex);
  }

 private:
  Json* doPlace(Json&& v) {
    if (stop_ && ++placed_ % stopCheckEvery == 0 && stop_()) {
      throw SyntaxError(currentStart(), "interrupted by a stop signal");
    }
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(v));
      return &parent.back();
    }
    *member_ = std::move(v);
    return member_;
  }
  bool doValue(Json&& v) {
    Json* const placed = doPlace(std::move(v));
    if (open_.size() == settleDepth) doSettle(*placed);
    doScanned();
    return true;
  }
  bool doOpen(Json&& container) {
    if (open_.size() == maxDepth) {
      throw SyntaxError(currentStart(), "nested deeper than " + std::to_string(maxDepth) + " levels");
    }
    open_.push_back(doPlace(std::move(container)));
    doScanned();
    return true;
  }
  bool doClose() {
    Json* const closed = open_.back();
    open_.pop_back();
    if (open_.size() == settleDepth) doSettle(*closed);
    doScanned();
    return true;
  }

  /// `v` has just been parsed at settleDepth: hands it on if every level above is an object.
  void doSettle(Json& v) {
    if (!settle_) return;
    for (Json const* level : open_) {
      if (!level->is_object()) return;
    }
    (*settle_)(*keys_[0], *keys_[1], *keys_[2], v);
  }

  static constexpr std::size_t stopCheckEvery = 4096;
  static constexpr std::size_t settleDepth = 3;

  bool (*const stop_)();
  Settle const* const settle_;
  // The key of the member being parsed at each of the first levels; stable while it is, as
  // nothing is added to its object meanwhile.
  std::string const* keys_[settleDepth + 1] = {};
  std::size_t placed_ = 0;
  Json root_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
};

/// Follows the parser down to the value at a path, noting where the deepest value on the way
/// starts; stops there.
class Locator : public Reader {
 public:
  Locator(std::string_view text, std::size_t const& read, JsonPointer const& path) : Reader(text, read) {
    for (JsonPointer p = path; !p.empty(); p.pop_back()) target_.insert(target_.begin(), p.back());
  }

  std::size_t found() const { return found_; }

  bool null() { return doValue(); }
  bool boolean(bool) { return doValue(); }
  bool number_integer(Json::number_integer_t) { return doValue(); }
  bool number_unsigned(Json::number_unsigned_t) { return doValue(); }
  bool number_float(Json::number_float_t, std::string const&) { return doValue(); }
  bool string(std::string&) { return doValue(); }
  bool binary(Json::binary_t&) { return doValue(); }
  bool start_object(std::size_t) { return doOpen(false); }
  bool start_array(std::size_t) { return doOpen(true); }
  bool end_object() { return doClose(); }
  bool end_array() { return doClose(); }
  bool key(std::string& k) {
    frames_.back().token = k;
    doScanned();
    return true;
  }
  bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) { return false; }

 private:
  struct Frame {
    bool array;
    std::size_t nextIndex;
    std::string token;
  };

  /// Whether the value starting now lies on the path; notes where it starts if so.
  bool doMatch() {
    std::size_t const depth = frames_.size();
    if (depth != matched_ || depth > target_.size()) return false;
    if (depth > 0) {
      Frame& parent = frames_.back();
      std::string const token = parent.array ? std::to_string(parent.nextIndex) : parent.token;
      if (token != target_[depth - 1]) return false;
    }
    found_ = currentStart();
    return true;
  }
  void doCount() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().nextIndex;
  }
  bool doValue() {
    bool const onPath = doMatch();
    doCount();
    doScanned();
    return !(onPath && frames_.size() == target_.size());
  }
  bool doOpen(bool array) {
    bool const onPath = doMatch();
    doCount();
    if (onPath) {
      if (frames_.size() == target_.size()) return false;
      ++matched_;
    }
    frames_.push_back({array, 0, {}});
    doScanned();
    return true;
  }
  bool doClose() {
    if (matched_ == frames_.size()) return false;  // left the path: nothing deeper is there
    frames_.pop_back();
    doScanned();
    return true;
  }

  std::vector<std::string> target_;
  std::vector<Frame> frames_;
  std::size_t matched_ = 0;
  std::size_t found_ = 0;
};

template <class Handler>
void doRead(std::string_view text, std::size_t& read, Handler& handler) {
  char const* const begin = text.data();
  Json::sax_parse(CountingIterator(begin, &read), CountingIterator(begin + text.size(), &read), &handler);
}

}  // namespace

Json parsed(std::string_view text, bool (*stop)(), Settle const* settle) {
  // The parser takes a NUL byte for the end of the text.
  if (void const* nul = std::memchr(text.data(), '\0', text.size())) {
    throw SyntaxError(static_cast<std::size_t>(static_cast<char const*>(nul) - text.data()),
                      "a NUL byte, which JSON text never holds");
  }
  std::size_t read = 0;
  Builder builder(text, read, stop, settle);
  doRead(text, read, builder);
  return std::move(builder.root());
}

std::size_t offsetOf(std::string_view text, JsonPointer const& path) {
  std::size_t read = 0;
  Locator locator(text, read, path);
  doRead(text, read, locator);
  return locator.found();
}

}  // namespace host::JsonText
